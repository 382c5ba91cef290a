#pragma once
// Short-lived credentials for the TURN relay that runs beside the lobby (coturn with
// use-auth-secret): the lobby and the relay share one secret, and a username that carries its own
// expiry is signed with it, so the relay checks a player without asking the lobby and a leaked
// password stops working within the hour.

#include <chrono>
#include <cstdint>
#include <string>

namespace lobby {

struct RelaySettings {
    // "a.b.c.d:port" as players reach the relay; empty: no relay is offered.
    std::string address;
    // The relay's static-auth-secret. Never logged, never sent.
    std::string secret;
    std::chrono::seconds lifetime{3600};

    bool enabled() const { return !address.empty() && !secret.empty(); }
};

struct RelayCredentials {
    std::string username; // "<expiry unix time>:<member>"
    std::string password; // base64(HMAC-SHA1(secret, username))
};

RelayCredentials relayCredentials(const std::string& secret, const std::string& member, int64_t expiresUnix);

} // namespace lobby
