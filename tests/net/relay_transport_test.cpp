// Rollback sessions whose peers reach each other through a TURN relay: the session's transport
// wrapped by the relay transport, everything else of the session as in a direct match.

#include "net/relay_transport.h"
#include "net/rollback/rollback.h"
#include "net/rollback/udp_socket.h"
#include "support/session_harness.h"
#include "support/turn_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {
using namespace rollback_test;

constexpr uint32_t Loopback = 0x7F000001;

GGPOPlayer remote(int number, const stun::Address& at) {
    GGPOPlayer player{};
    player.size = sizeof player;
    player.type = GGPO_PLAYERTYPE_REMOTE;
    player.player_num = number;
    const std::string ip = turn::toString(at).substr(0, turn::toString(at).find(':'));
    std::strncpy(player.u.remote.ip_address, ip.c_str(), sizeof player.u.remote.ip_address - 1);
    player.u.remote.port = at.port;
    return player;
}

GGPOPlayer local(int number) {
    GGPOPlayer player{};
    player.size = sizeof player;
    player.type = GGPO_PLAYERTYPE_LOCAL;
    player.player_num = number;
    return player;
}

// Binding port 0 lets the system choose a port. The number is read back, and the socket is closed
// on return so the session can bind that port.
unsigned short freeUdpPort() {
    udp::Socket probe;
    probe.bind(udp::Address(0, 0));
    return probe.localAddress().port();
}

// Allocates on the player's port before the session exists, as the game does while the room
// fills; the socket is then closed and the session binds the same port.
std::unique_ptr<turn::Client> allocateOn(unsigned short port, const turn::Credentials& credentials) {
    // The socket is non-blocking, so the receive loop below ends with a negative length once the
    // queue is drained instead of waiting.
    udp::Socket socket;
    if (!socket.bind(udp::Address::any(port)) || !socket.setNonBlocking(true)) return nullptr;
    // The sender captures the local socket by reference. It is only valid while this function
    // runs, which is why it is cleared before returning. It reports success only when the whole
    // datagram went out.
    auto client = std::make_unique<turn::Client>(credentials, [&](const uint8_t* d, size_t n) {
        return socket.sendTo(d, n, udp::Address(credentials.server.ip, credentials.server.port)) ==
               static_cast<int>(n);
    });
    client->allocate(turn::steadyNow());
    // Keeps pumping replies and the client's timed work for up to two seconds, while the
    // allocation is still in progress.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (client->state() == turn::Client::State::Allocating &&
           std::chrono::steady_clock::now() < deadline) {
        socket.waitReadable(5);
        uint8_t buffer[1500];
        udp::Address from;
        for (int length; (length = socket.receiveFrom(buffer, sizeof buffer, &from)) >= 0;) {
            // Any delivery handed back during allocation is discarded, since no peer has been
            // added yet.
            std::optional<turn::Client::Delivery> ignored;
            client->handle({from.host(), from.port()}, buffer, static_cast<size_t>(length), turn::steadyNow(),
                           &ignored);
        }
        client->service(turn::steadyNow());
    }
    client->setSender(nullptr); // the socket goes; the session's transport sends from here on
    // A failed or timed-out allocation returns null, and the caller's assertion then prints the
    // server log.
    if (client->state() != turn::Client::State::Ready) return nullptr;
    return client;
}

// Two peers, each relayed or direct; each sends to the address the other publishes (its relayed
// address when relayed) and the two play hundreds of frames to the same checksums.
TEST(RelayTransportTest, SessionsPlayThroughTheRelay) {
    TurnProcess server;
    // Without a running TURN server the test cannot proceed, so it stops here.
    ASSERT_TRUE(server.running()) << "is coturn installed? (tools/debian-packages.txt)";
    ASSERT_EQ(ggpo_initialize_winsock(), 0);
    // In the second case, peer 1 is direct but still sends to peer 0's relayed address, so only
    // one side wraps its transport.
    const struct {
        const char* what;
        bool relayed[2];
    } cases[] = {
        {"both relayed", {true, true}},
        {"one relayed, the other straight to its relayed address", {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MatchOptions options; // the harness's game and script only
        options.makeGame = [](int) { return std::make_unique<TestGame>(2); };
        options.script = randomScript(21);
        // Both peers use the same 32-byte key, so each accepts the other's tagged datagrams after
        // they pass through the relay.
        options.matchKey = std::vector<uint8_t>(32, 0x5A); // the datagram tags work unchanged
        // TestPeer's constructor needs a virtual network. Its harness session is replaced below,
        // so the network never carries any of the match's traffic.
        VirtualNetwork unused(1);

        unsigned short ports[2];
        std::unique_ptr<turn::Client> clients[2];
        stun::Address published[2];
        for (int i = 0; i < 2; i++) {
            ports[i] = freeUdpPort();
            // A peer publishes its loopback port by default. A relayed peer replaces that with the
            // address the TURN allocation returned.
            published[i] = {Loopback, ports[i]};
            if (!c.relayed[i]) continue;
            // Each player allocates with credentials of its own, on the port its session will bind
            // later.
            clients[i] = allocateOn(ports[i], server.credentials("player" + std::to_string(i)));
            ASSERT_TRUE(clients[i]) << server.log();
            published[i] = *clients[i]->relayedAddress();
        }

        std::unique_ptr<TestPeer> peers[2];
        for (int i = 0; i < 2; i++) {
            peers[i] = std::make_unique<TestPeer>(i, options, unused);
            TestPeer::current = peers[i].get();
            // The harness session is closed. A new session with the harness callbacks then binds
            // the port chosen above.
            ggpo_close_session(peers[i]->session); // replaced by a session on a real socket
            GGPOSessionCallbacks cb = peers[i]->callbacks();
            ASSERT_EQ(ggpo_start_session(&peers[i]->session, &cb, "t", 2, 4, ports[i]), GGPO_OK);
            ASSERT_EQ(ggpo_set_match_key(peers[i]->session, options.matchKey.data(),
                                         static_cast<int>(options.matchKey.size())),
                      GGPO_OK);
            const stun::Address other = published[1 - i];
            if (clients[i]) {
                // The relayed peer registers the other's published address with its TURN client
                // before any match traffic flows.
                clients[i]->addPeer(other, turn::steadyNow());
                GGPOTransport inner;
                ASSERT_EQ(ggpo_get_transport(peers[i]->session, &inner), GGPO_OK);
                // The wrapper takes ownership of the client. From here on, the session sends and
                // receives through the relay.
                const GGPOTransport relayed = relay::wrapTransport(inner, std::move(clients[i]));
                ASSERT_EQ(ggpo_set_transport(peers[i]->session, &relayed), GGPO_OK);
            }
            GGPOPlayer me = local(i + 1);
            // Player numbers mirror each other: peer 0 adds remote player 2, and peer 1 adds
            // remote player 1.
            GGPOPlayer them = remote(2 - i, other);
            ASSERT_EQ(ggpo_add_player(peers[i]->session, &me, &peers[i]->handles[i]), GGPO_OK);
            ASSERT_EQ(ggpo_add_player(peers[i]->session, &them, &peers[i]->handles[1 - i]), GGPO_OK);
        }

        // Both peers are ticked in turn until each reaches frame 300, or until 20 seconds pass.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((peers[0]->frame < 300 || peers[1]->frame < 300) &&
               std::chrono::steady_clock::now() < deadline) {
            for (auto& peer : peers)
                peer->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GE(peers[0]->frame, 300) << "the sessions stopped advancing";
        ASSERT_GE(peers[1]->frame, 300);
        // Only frames both peers have confirmed are compared. If the limit were 8 and the frames
        // were 300 and 305, the comparison would cover frames 0 to 291.
        const int32_t last = std::min(peers[0]->frame, peers[1]->frame) - GGPO_MAX_PREDICTION_FRAMES - 1;
        for (int32_t f = 0; f <= last; f++)
            ASSERT_EQ(peers[0]->checksumAt[f], peers[1]->checksumAt[f]) << "frame " << f;
        for (int i = 0; i < 2; i++) {
            GGPONetworkStats stats{};
            ASSERT_EQ(ggpo_get_network_stats(peers[i]->session, peers[i]->handles[1 - i], &stats), GGPO_OK);
            // A nonzero count would mean the session rejected datagrams whose tags did not match
            // the key.
            EXPECT_EQ(stats.session.datagrams_forged, 0) << "peer " << i;
            if (!c.relayed[i]) continue;
            // The match went over the channel, not around the relay.
            GGPOTransport installed{};
            ASSERT_EQ(ggpo_get_transport(peers[i]->session, &installed), GGPO_OK);
            // clientOf finds the TURN client in the installed transport. Null would mean the relay
            // wrapper is not installed.
            const turn::Client* client = relay::clientOf(installed);
            ASSERT_TRUE(client) << "peer " << i;
            EXPECT_TRUE(client->channelBound(published[1 - i])) << "peer " << i;
            EXPECT_EQ(client->state(), turn::Client::State::Ready) << "peer " << i;
        }
        for (auto& peer : peers) {
            // Closing must free every saved state, bringing the live buffer count back to zero.
            peer->close();
            EXPECT_EQ(peer->liveBuffers, 0);
        }
    }
    // Pairs with the initialize call made at the start of the test.
    ggpo_deinitialize_winsock();
}

} // namespace
