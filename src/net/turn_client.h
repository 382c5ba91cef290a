#pragma once
// A TURN client (RFC 5766/8656 over UDP) for players whose routers let no peer in: one
// allocation on the relay server, a permission and a channel for each peer, and the traffic to
// and from those peers framed as ChannelData. It owns no socket and never waits: the owner hands
// it the datagrams that came from the server, gives it a way to send, and calls service() from the
// frame loop so that requests are retried and the allocation, permissions and channels are
// refreshed before they lapse. Times are milliseconds of one monotonic clock (steadyNow()
// wherever a relay transport will take the client over).

#include "net/stun_message.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace turn {

using Millis = int64_t;
// Milliseconds of the steady clock: what the game's loop and the relay transport drive clients with.
Millis steadyNow();

// Where the relay is and the long-term credentials for it (the lobby hands them out).
struct Credentials {
    stun::Address server;
    std::string username;
    std::string password;
};

class Client {
public:
    enum class State { Idle, Allocating, Ready, Failed, Closed };
    // Writes one datagram to the server; false when the socket would not take it.
    using Sender = std::function<bool(const uint8_t* data, size_t length)>;

    // Seconds the allocation is asked for; refreshed a minute before it ends.
    static constexpr uint32_t LifetimeSeconds = 600;
    // Permissions last five minutes and channels ten on the server: both are renewed earlier.
    static constexpr Millis PermissionRefreshMs = 240'000;
    static constexpr Millis ChannelRefreshMs = 540'000;
    // First retry after this long, doubling; a request is given up after MaxSends sends.
    static constexpr Millis FirstRetryMs = 500;
    static constexpr int MaxSends = 7;

    Client(Credentials credentials, Sender send);
    ~Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The socket may change hands (from the check before the match to the session's transport):
    // the allocation belongs to the local address, not to the object that sends.
    void setSender(Sender send) { send_ = std::move(send); }

    // Sends the first Allocate request; the answers come through handle().
    void allocate(Millis now);
    // Retries unanswered requests and renews what is about to lapse.
    void service(Millis now);

    // A payload a peer sent through the relay. `data` stays valid until the next handle().
    struct Delivery {
        stun::Address peer;
        const uint8_t* data = nullptr;
        size_t length = 0;
    };
    // Takes a datagram that arrived from `from`. False when it is not the server's (the caller
    // handles it as its own); true otherwise, with *delivery set when it carried a peer's payload.
    bool handle(const stun::Address& from, const uint8_t* data, size_t length, Millis now,
                std::optional<Delivery>* delivery);

    // Asks for a permission and a channel to `peer`, the address the relay server sees it at
    // (its relayed address when it is relayed too). Once the allocation is ready if it is not yet.
    void addPeer(const stun::Address& peer, Millis now);
    bool hasPeer(const stun::Address& peer) const;
    bool channelBound(const stun::Address& peer) const;
    // Sends a payload to a peer through the relay: as ChannelData once the channel is bound, as a
    // Send indication while only the permission is in place. False before either, or when the
    // socket refuses.
    bool sendTo(const stun::Address& peer, const uint8_t* data, size_t length);

    // Gives the allocation back (a Refresh with lifetime 0); nothing waits for the answer.
    void close();

    State state() const { return state_; }
    // Why the allocation failed or a peer could not be reached ("" when nothing failed).
    const std::string& error() const { return error_; }
    const stun::Address& server() const { return credentials_.server; }
    // The address peers send to, to reach this client through the relay: the candidate to publish.
    std::optional<stun::Address> relayedAddress() const;
    // This client's address as the server saw it (its public address behind a router).
    std::optional<stun::Address> reflexiveAddress() const;

    // What happened so far, for tests and the connection screen.
    struct Counters {
        int refreshes = 0;    // allocation refreshes answered
        int permissions = 0;  // CreatePermission answers (first and renewals)
        int channelBinds = 0; // ChannelBind answers (first and renewals)
        int staleNonces = 0;  // requests repeated with a fresh nonce
        int retransmissions = 0;
        int forgedAnswers = 0; // answers to our requests whose MESSAGE-INTEGRITY was wrong
    };
    const Counters& counters() const { return counters_; }

private:
    struct Peer {
        stun::Address address;
        uint16_t channel = 0;
        bool permitted = false;
        bool bound = false;
        Millis permissionDue = 0; // when to ask for (or renew) the permission
        Millis channelDue = 0;
        bool permissionAsked = false;
        bool channelAsked = false;
    };
    struct Pending {
        stun::Transaction transaction;
        uint16_t method = 0;
        int peer = -1; // index into peers_ for permissions and channels
        uint32_t lifetime = 0;
        bool authenticated = false;
        int staleRetries = 0;
        int sends = 0;
        Millis nextSend = 0;
        Millis retryMs = FirstRetryMs;
        std::vector<uint8_t> bytes;
    };

    Credentials credentials_;
    Sender send_;
    State state_ = State::Idle;
    std::string error_;
    std::string realm_;
    std::string nonce_;
    std::vector<uint8_t> key_;
    std::optional<stun::Address> relayed_;
    std::optional<stun::Address> reflexive_;
    Millis refreshDue_ = 0;
    bool refreshAsked_ = false;
    std::vector<Peer> peers_;
    std::vector<Pending> pending_;
    std::vector<uint8_t> scratch_;  // frames sent to the server
    std::vector<uint8_t> received_; // a Data indication's payload, handed out by handle()
    Counters counters_;

    void request(uint16_t method, int peer, uint32_t lifetime, Millis now, int staleRetries = 0);
    void build(Pending& p);
    void transmit(Pending& p, Millis now);
    void answered(const Pending& p, const stun::Message& m, Millis now);
    void failed(const Pending& p, const std::string& why, Millis now);
    void askForPeer(int index, Millis now);
    int findPeer(const stun::Address& peer) const;
    int findChannel(uint16_t channel) const;
};

// "a.b.c.d:port", for logs and errors.
std::string toString(const stun::Address& address);

} // namespace turn
