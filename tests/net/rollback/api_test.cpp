// The C interface's answers to bad calls, and a session over real loopback sockets with a
// transport of the caller's wrapped around the socket.

#include "net/rollback/rollback.h"
#include "net/rollback/udp_socket.h"
#include "support/session_harness.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace rollback_test {
namespace {
// Minimal callbacks: save hands back an empty buffer and every other callback succeeds. on_event
// and begin_game are left null.
GGPOSessionCallbacks nullGame() {
    GGPOSessionCallbacks cb{};
    cb.save_game_state = [](unsigned char** buffer, int* length, int*, int) {
        *buffer = nullptr;
        *length = 0;
        return true;
    };
    cb.load_game_state = [](unsigned char*, int) { return true; };
    cb.free_buffer = [](void*) {};
    cb.advance_frame = [](int) { return true; };
    return cb;
}

GGPOPlayer remote(int number, const char* ip, unsigned short port) {
    GGPOPlayer player{};
    player.size = sizeof player;
    player.type = GGPO_PLAYERTYPE_REMOTE;
    player.player_num = number;
    std::strncpy(player.u.remote.ip_address, ip, sizeof player.u.remote.ip_address - 1);
    player.u.remote.port = port;
    return player;
}

// A local player record needs no address, only its number.
GGPOPlayer local(int number) {
    GGPOPlayer player{};
    player.size = sizeof player;
    player.type = GGPO_PLAYERTYPE_LOCAL;
    player.player_num = number;
    return player;
}

TEST(RollbackApi, RefusesBadCallsWithTheirCodes) {
    GGPOSessionCallbacks cb = nullGame();
    GGPOSession* session = nullptr;
    // Player counts of 0 and 5 are refused, as are input sizes of 0 and of one more than
    // GGPO_MAX_INPUT_BYTES, and a missing callback table.
    EXPECT_EQ(ggpo_start_session(&session, &cb, "t", 0, 4, 0), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_start_session(&session, &cb, "t", 5, 4, 0), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_start_session(&session, &cb, "t", 2, 0, 0), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_start_session(&session, &cb, "t", 2, GGPO_MAX_INPUT_BYTES + 1, 0),
              GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_start_session(&session, nullptr, "t", 2, 4, 0), GGPO_ERRORCODE_INVALID_REQUEST);

    // Every call on no session.
    GGPOPlayer player = local(1);
    GGPOPlayerHandle handle;
    uint32_t word = 0;
    // Each call here passes a null session with otherwise usable arguments, and each must answer
    // INVALID_SESSION.
    EXPECT_EQ(ggpo_add_player(nullptr, &player, &handle), GGPO_ERRORCODE_INVALID_SESSION);
    EXPECT_EQ(ggpo_add_local_input(nullptr, 1, &word, 4), GGPO_ERRORCODE_INVALID_SESSION);
    EXPECT_EQ(ggpo_synchronize_input(nullptr, &word, 4, nullptr), GGPO_ERRORCODE_INVALID_SESSION);
    EXPECT_EQ(ggpo_advance_frame(nullptr), GGPO_ERRORCODE_INVALID_SESSION);
    EXPECT_EQ(ggpo_idle(nullptr, 16), GGPO_ERRORCODE_INVALID_SESSION);
    EXPECT_EQ(ggpo_close_session(nullptr), GGPO_ERRORCODE_INVALID_SESSION);
    EXPECT_EQ(ggpo_set_disconnect_timeout(nullptr, 3000), GGPO_ERRORCODE_INVALID_SESSION);

    // A valid two-player session on port 0, used for the player and input checks that follow.
    ASSERT_EQ(ggpo_start_session(&session, &cb, "t", 2, 4, 0), GGPO_OK);
    struct Case {
        const char* what;
        GGPOPlayer player;
        GGPOErrorCode expected;
    };
    GGPOPlayer wrongSize = local(1);
    // Any size other than sizeof GGPOPlayer marks the record as foreign, and it is refused.
    wrongSize.size = 4;
    GGPOPlayer unterminated = remote(2, "10.0.0.7", 50000);
    // Fills the whole address field with '7', which leaves no terminator inside it.
    std::memset(unterminated.u.remote.ip_address, '7', sizeof unterminated.u.remote.ip_address);
    // Player numbers start at 1 and cannot exceed the count of 2. An address needs four dotted
    // octets, each at most 255, with no port attached. A port of 0 is refused.
    const Case cases[] = {
        {"record of another size", wrongSize, GGPO_ERRORCODE_INVALID_REQUEST},
        {"player number 0", local(0), GGPO_ERRORCODE_PLAYER_OUT_OF_RANGE},
        {"player number beyond the count", local(3), GGPO_ERRORCODE_PLAYER_OUT_OF_RANGE},
        {"three octets", remote(2, "10.0.7", 50000), GGPO_ERRORCODE_INVALID_REQUEST},
        {"octet over 255", remote(2, "10.0.0.300", 50000), GGPO_ERRORCODE_INVALID_REQUEST},
        {"address with a port", remote(2, "10.0.0.7:1", 50000), GGPO_ERRORCODE_INVALID_REQUEST},
        {"no terminator", unterminated, GGPO_ERRORCODE_INVALID_REQUEST},
        {"port 0", remote(2, "10.0.0.7", 0), GGPO_ERRORCODE_INVALID_REQUEST},
    };
    for (const Case& c : cases) {
        GGPOPlayer p = c.player;
        EXPECT_EQ(ggpo_add_player(session, &p, &handle), c.expected) << c.what;
    }
    player = local(1);
    ASSERT_EQ(ggpo_add_player(session, &player, &handle), GGPO_OK);
    // Handles are given out in order, so the first player added gets 1 and the remote added later
    // gets 2.
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(ggpo_add_player(session, &player, &handle), GGPO_ERRORCODE_INVALID_REQUEST)
        << "same number twice";
    GGPOPlayer second = local(2);
    EXPECT_EQ(ggpo_add_player(session, &second, &handle), GGPO_ERRORCODE_INVALID_REQUEST)
        << "two local players";
    second = remote(2, "127.0.0.1", 9);
    ASSERT_EQ(ggpo_add_player(session, &second, &handle), GGPO_OK);
    EXPECT_EQ(handle, 2);

    // The remote at port 9 never answers, so local input is refused as not synchronized. Input on
    // handle 2 is refused because that handle is remote. A 2-byte input gets INVALID_REQUEST even
    // before synchronization, so its size is checked first.
    EXPECT_EQ(ggpo_add_local_input(session, 1, &word, 4), GGPO_ERRORCODE_NOT_SYNCHRONIZED);
    EXPECT_EQ(ggpo_add_local_input(session, 2, &word, 4), GGPO_ERRORCODE_INVALID_PLAYER_HANDLE);
    EXPECT_EQ(ggpo_add_local_input(session, 1, &word, 2), GGPO_ERRORCODE_INVALID_REQUEST);
    uint32_t words[4];
    EXPECT_EQ(ggpo_synchronize_input(session, words, sizeof words, nullptr), GGPO_ERRORCODE_NOT_SYNCHRONIZED);
    // Delay is accepted only up to GGPO_MAX_FRAME_DELAY, and only on the local handle.
    EXPECT_EQ(ggpo_set_frame_delay(session, 1, GGPO_MAX_FRAME_DELAY + 1), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_set_frame_delay(session, 2, 1), GGPO_ERRORCODE_INVALID_PLAYER_HANDLE);
    // A 3-byte mask does not match the session's 4-byte input and is refused.
    EXPECT_EQ(ggpo_set_prediction_mask(session, &word, 3), GGPO_ERRORCODE_INVALID_REQUEST);
    GGPONetworkStats stats;
    // Network stats exist only for the remote handle. The local handle 1 has none.
    EXPECT_EQ(ggpo_get_network_stats(session, 1, &stats), GGPO_ERRORCODE_INVALID_PLAYER_HANDLE);
    EXPECT_EQ(ggpo_get_network_stats(session, 2, &stats), GGPO_OK);
    EXPECT_EQ(ggpo_close_session(session), GGPO_OK);
}

// holder keeps the port bound for the whole test, so the session's own bind fails. The start then
// reports a network error rather than a bad request.
TEST(RollbackApi, AStartOnAPortInUseFailsAsANetworkError) {
    udp::Socket holder;
    ASSERT_TRUE(holder.bind(udp::Address::any(0)));
    GGPOSessionCallbacks cb = nullGame();
    GGPOSession* session = nullptr;
    EXPECT_EQ(ggpo_start_session(&session, &cb, "t", 2, 4, holder.localAddress().port()),
              GGPO_ERRORCODE_NETWORK_ERROR);
}

// Counts what passes through and drops every other datagram the session sends, the way a
// developer setting delays and drops match traffic.
struct DroppingTransport {
    // The session's own transport, fetched before wrapping. Every call is forwarded to it with its
    // own context.
    GGPOTransport inner;
    int sent = 0;
    int dropped = 0;
    bool closed = false;

    // The wrapped transport points back at this object, so the object must outlive the session
    // that uses it. Receive and the clock pass straight through.
    GGPOTransport wrap() {
        GGPOTransport t{};
        t.context = this;
        t.send_to = [](void* c, const void* data, int length, unsigned int ip, unsigned short port) {
            auto* self = static_cast<DroppingTransport*>(c);
            // Sends 0, 2, 4 and so on go through, while sends 1, 3, 5 and so on are dropped. A
            // dropped send still returns the full length, so the session sees it as a success.
            if (self->sent++ % 2) {
                self->dropped++;
                return length;
            }
            return self->inner.send_to(self->inner.context, data, length, ip, port);
        };
        t.receive_from = [](void* c, void* buffer, int capacity, unsigned int* ip, unsigned short* port) {
            auto* self = static_cast<DroppingTransport*>(c);
            return self->inner.receive_from(self->inner.context, buffer, capacity, ip, port);
        };
        t.now_ms = [](void* c) {
            auto* self = static_cast<DroppingTransport*>(c);
            return self->inner.now_ms(self->inner.context);
        };
        // Records that the session closed its transport, then forwards the close to the inner
        // transport if it has one.
        t.close = [](void* c) {
            auto* self = static_cast<DroppingTransport*>(c);
            self->closed = true;
            if (self->inner.close) self->inner.close(self->inner.context);
        };
        return t;
    }
};

TEST(RollbackApi, TwoSessionsOverLoopbackSocketsWithAWrappedTransport) {
    // Two free ports: bind, read the number, let go.
    unsigned short ports[2];
    // Each probe socket is destroyed at the end of its loop pass, which frees the port for the
    // session.
    for (unsigned short& port : ports) {
        udp::Socket probe;
        ASSERT_TRUE(probe.bind(udp::Address(0x7F000001, 0)));
        port = probe.localAddress().port();
    }
    ASSERT_EQ(ggpo_initialize_winsock(), 0);
    MatchOptions options; // only for the harness peers' script and game
    options.makeGame = [](int) { return std::make_unique<TestGame>(2); };
    options.script = randomScript(8);
    VirtualNetwork unused(1);
    std::unique_ptr<TestPeer> peers[2];
    DroppingTransport dropping;
    for (int i = 0; i < 2; i++) {
        peers[i] = std::make_unique<TestPeer>(i, options, unused);
        TestPeer::current = peers[i].get();
        // The harness session is closed and replaced by one bound to a real loopback port.
        ggpo_close_session(peers[i]->session); // replaced by a session on a real socket below
        GGPOSessionCallbacks cb = peers[i]->callbacks();
        ASSERT_EQ(ggpo_start_session(&peers[i]->session, &cb, "t", 2, 4, ports[i]), GGPO_OK);
        // Only peer 1 wraps its transport, so half of peer 1's outgoing datagrams are lost while
        // all of peer 0's arrive.
        if (i == 1) {
            ASSERT_EQ(ggpo_get_transport(peers[i]->session, &dropping.inner), GGPO_OK);
            const GGPOTransport wrapped = dropping.wrap();
            ASSERT_EQ(ggpo_set_transport(peers[i]->session, &wrapped), GGPO_OK);
        }
        GGPOPlayer me = local(i + 1);
        GGPOPlayer other = remote(2 - i, "127.0.0.1", ports[1 - i]);
        ASSERT_EQ(ggpo_add_player(peers[i]->session, &me, &peers[i]->handles[i]), GGPO_OK);
        ASSERT_EQ(ggpo_add_player(peers[i]->session, &other, &peers[i]->handles[1 - i]), GGPO_OK);
    }
    // Up to 60 seconds are allowed for both peers to reach frame 300 despite the dropped traffic.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((peers[0]->frame < 300 || peers[1]->frame < 300) && std::chrono::steady_clock::now() < deadline) {
        for (auto& peer : peers) {
            const auto before = std::chrono::steady_clock::now();
            peer->tick();
            // The time offered to idle is never slept away.
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(peers[0]->frame, 300) << "the sessions stopped advancing";
    ASSERT_GE(peers[1]->frame, 300);
    // Over 100 drops shows the wrapper really carried the traffic and that the match survived the
    // losses.
    EXPECT_GT(dropping.dropped, 100);
    // Same inputs on both sides, so the same states for every frame both confirmed.
    const int32_t last = std::min(peers[0]->frame, peers[1]->frame) - GGPO_MAX_PREDICTION_FRAMES - 1;
    for (int32_t f = 0; f <= last; f++)
        ASSERT_EQ(peers[0]->checksumAt[f], peers[1]->checksumAt[f]) << "frame " << f;
    // Closing each session must release every saved buffer and call the wrapper's close, which
    // closed records.
    for (auto& peer : peers) {
        peer->close();
        EXPECT_EQ(peer->liveBuffers, 0);
    }
    EXPECT_TRUE(dropping.closed);
    // Pairs with the initialize call made before the sessions started.
    ggpo_deinitialize_winsock();
}
} // namespace
} // namespace rollback_test
