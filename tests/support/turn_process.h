#pragma once
// A private coturn relay for a test: a free loopback port, a relay port range on loopback, the
// shared-secret credential scheme with a secret made up for this run, and every file it writes in
// a temporary folder of its own; stopped by its process id.

#include "net/turn_client.h"

#include <sys/types.h>

#include <string>

class TurnProcess {
public:
    struct Options {
        // Seconds a nonce stays fresh (0: the server's default of ten minutes).
        int staleNonceSeconds = 0;
    };
    TurnProcess() : TurnProcess(Options{}) {}
    explicit TurnProcess(const Options& options);
    ~TurnProcess();
    TurnProcess(const TurnProcess&) = delete;
    TurnProcess& operator=(const TurnProcess&) = delete;

    // False when the server never answered a binding request.
    bool running() const { return pid_ > 0; }
    uint16_t port() const { return port_; }
    stun::Address address() const { return {0x7F000001, port_}; }
    const std::string& secret() const { return secret_; }
    const std::string& realm() const { return realm_; }
    // The shared-secret scheme: "<expiry unix time>:<name>" and base64(HMAC-SHA1(secret, username)).
    turn::Credentials credentials(const std::string& name, long validSeconds = 3600) const;
    // The server's log so far, for a failing test's message.
    std::string log() const;
    void stop();

private:
    bool launch(const Options& options);
    bool answers() const;

    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string folder_;
    std::string secret_;
    std::string realm_ = "skirmora.test";
};

// base64(HMAC-SHA1(secret, username)): the password coturn expects for a username.
std::string sharedSecretPassword(const std::string& secret, const std::string& username);
