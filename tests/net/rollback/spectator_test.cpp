// Spectators on the in-memory network: a spectator that joins a running match late catches up
// from frame 0 and then reaches every state the players reach, four of them at once, over a bad
// link and with the match key; one that stalls is dropped while the players play on; the serving
// peer sends nothing to an address it was not given and nothing a spectator sends changes the match.

#include "net/rollback/protocol.h"
#include "support/session_harness.h"

#include <algorithm>
#include <string>

namespace rollback_test {
namespace {
std::vector<uint8_t> testKey(uint8_t seed) {
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<uint8_t>(seed + i * 7);
    return key;
}

const GGPOEvent* find(const std::vector<GGPOEvent>& events, GGPOEventCode code) {
    for (const GGPOEvent& e : events)
        if (e.code == code) return &e;
    return nullptr;
}

struct Watching {
    const char* name;
    int players;
    int spectators;
    int joinAtFrame;
    LinkConditions link;
    bool keyed;
};

class SpectatorJoiningLate : public ::testing::TestWithParam<Watching> {};

TEST_P(SpectatorJoiningLate, CatchesUpAndAgreesWithThePlayers) {
    const Watching& w = GetParam();
    MatchOptions options;
    options.players = w.players;
    options.link = w.link;
    if (w.keyed) options.matchKey = testKey(3);
    Match match(options);
    ASSERT_TRUE(match.runUntil(w.joinAtFrame));
    for (int s = 0; s < w.spectators; s++)
        match.addSpectator(0);
    match.runFor(3000);
    const int32_t hostFrame = match.peers[0]->frame;
    for (int s = 0; s < w.spectators; s++) {
        const TestSpectator& spectator = *match.spectators[s];
        EXPECT_NE(find(spectator.events, GGPO_EVENTCODE_RUNNING), nullptr) << "spectator " << s;
        // Caught up: a few frames behind the players, no more.
        EXPECT_GE(spectator.frame, hostFrame - 30) << "spectator " << s;
        EXPECT_LE(spectator.frame, hostFrame) << "spectator " << s;
        // A backlog comes in big steps, not at the players' pace.
        if (w.joinAtFrame >= 600) {
            EXPECT_GT(spectator.mostInOneTick, 100) << "spectator " << s;
        }
        EXPECT_TRUE(match.spectatorAgrees(s)) << "spectator " << s;
    }
    EXPECT_TRUE(match.agreesWithReference());
    for (int s = 0; s < w.spectators; s++)
        EXPECT_EQ(find(match.peers[0]->events, GGPO_EVENTCODE_SPECTATOR_DROPPED), nullptr);
    EXPECT_TRUE(match.closeCleanly());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, SpectatorJoiningLate,
    ::testing::Values(Watching{"OneOnPlainLinkAfterOneMinute", 2, 1, 3600, {20, 0, 0, 0, 0}, false},
                      Watching{"FourWithKeyAfterTwentySeconds", 2, 4, 1200, {30, 5, 0, 0, 0}, true},
                      Watching{
                          "TwoInFourPlayerRoomOverLossyLink", 4, 2, 900, {40, 10, 0.05, 0.02, 0.05}, true},
                      Watching{"OneFromTheFirstFrame", 2, 1, 0, {20, 0, 0, 0, 0}, false}),
    [](const ::testing::TestParamInfo<Watching>& info) { return std::string(info.param.name); });

TEST(RollbackSpectator, AStalledSpectatorIsDroppedAndThePlayersAndTheOthersGoOn) {
    MatchOptions options;
    options.link.latencyMs = 20;
    Match match(options);
    ASSERT_TRUE(match.runUntil(600));
    match.addSpectator(0);
    match.addSpectator(0);
    match.runFor(2000);
    ASSERT_GT(match.spectators[1]->frame, 600);
    const uint32_t silentFrom = match.network.now();
    match.network.setSilent(match.spectators[1]->address, true);
    const int32_t before = match.peers[0]->frame;
    const int stallsBefore = match.peers[0]->stalls + match.peers[1]->stalls;
    match.runFor(8000);

    uint32_t droppedAt = 0;
    const GGPOEvent* dropped = nullptr;
    for (size_t k = 0; k < match.peers[0]->events.size(); k++)
        if (match.peers[0]->events[k].code == GGPO_EVENTCODE_SPECTATOR_DROPPED) {
            dropped = &match.peers[0]->events[k];
            droppedAt = match.peers[0]->eventTimes[k];
            break;
        }
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->u.disconnected.player, match.spectators[1]->handle);
    // The default timeout, from the last ack it sent (a frame or two before the cut).
    EXPECT_NEAR(static_cast<double>(droppedAt - silentFrom), 5000, 100);
    EXPECT_EQ(countEvents(*match.peers[0], GGPO_EVENTCODE_SPECTATOR_DROPPED), 1);
    GGPONetworkStats stats{};
    EXPECT_EQ(ggpo_get_network_stats(match.peers[0]->session, match.spectators[1]->handle, &stats),
              GGPO_ERRORCODE_INVALID_PLAYER_HANDLE);
    // The players never waited for it, and the other spectator still follows them.
    EXPECT_GT(match.peers[0]->frame, before + 8000 * 60 / 1000 - 20);
    EXPECT_EQ(match.peers[0]->stalls + match.peers[1]->stalls, stallsBefore);
    for (auto& peer : match.peers)
        EXPECT_EQ(countEvents(*peer, GGPO_EVENTCODE_DISCONNECTED_FROM_PEER), 0);
    EXPECT_GE(match.spectators[0]->frame, match.peers[0]->frame - 30);
    EXPECT_TRUE(match.spectatorAgrees(0));
    EXPECT_TRUE(match.agreesWithReference());
    EXPECT_TRUE(match.closeCleanly());
}

TEST(RollbackSpectator, SpectatorsChangeNothingThePlayersDo) {
    // The same match twice, once watched by four; the players' frames, stalls and states match.
    MatchOptions options;
    options.link.latencyMs = 30;
    options.startSpreadMs = 0;
    Match plain(options);
    Match watched(options);
    ASSERT_TRUE(plain.runUntil(300));
    ASSERT_TRUE(watched.runUntil(300));
    for (int s = 0; s < 4; s++)
        watched.addSpectator(0);
    ASSERT_TRUE(plain.runUntil(600));
    ASSERT_TRUE(watched.runUntil(600));
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(watched.peers[p]->frame, plain.peers[p]->frame) << "peer " << p;
        EXPECT_EQ(watched.peers[p]->stalls, plain.peers[p]->stalls) << "peer " << p;
        EXPECT_EQ(watched.peers[p]->steps, plain.peers[p]->steps) << "peer " << p;
        EXPECT_EQ(watched.peers[p]->checksumAt, plain.peers[p]->checksumAt) << "peer " << p;
    }
    for (int s = 0; s < 4; s++)
        EXPECT_TRUE(watched.spectatorAgrees(s));
    EXPECT_TRUE(watched.closeCleanly());
}

// Who may watch: a listed address with the room's key is served; an address nobody added, or a
// spectator holding another key, is sent nothing and never runs.
struct Admission {
    const char* name;
    bool listed;
    uint8_t spectatorKey; // 0: the room's key
    bool served;
};

class SpectatorAdmission : public ::testing::TestWithParam<Admission> {};

TEST_P(SpectatorAdmission, OnlyListedSpectatorsWithTheKeyAreServed) {
    const Admission& a = GetParam();
    MatchOptions options;
    options.matchKey = testKey(9);
    options.keyFor = [&a](int peer) {
        return peer >= 100 && a.spectatorKey ? testKey(a.spectatorKey) : testKey(9);
    };
    Match match(options);
    ASSERT_TRUE(match.runUntil(120));
    TestSpectator& spectator = match.addSpectator(0);
    if (!a.listed) {
        TestPeer::current = match.peers[0].get();
        ASSERT_EQ(ggpo_disconnect_player(match.peers[0]->session, spectator.handle), GGPO_OK);
    }
    const uint64_t sentBefore = match.network.bytesSent(match.peers[0]->address);
    match.runFor(2000);
    EXPECT_EQ(find(spectator.events, GGPO_EVENTCODE_RUNNING) != nullptr, a.served);
    EXPECT_EQ(spectator.frame > 0, a.served);
    if (!a.served) {
        // The peer sent its player the usual traffic and nothing more.
        const uint64_t sent = match.network.bytesSent(match.peers[0]->address) - sentBefore;
        EXPECT_LT(sent, 2000u * 60 / 1000 * 120);
        GGPONetworkStats stats{};
        ASSERT_EQ(ggpo_get_network_stats(match.peers[0]->session, match.peers[0]->handles[1], &stats),
                  GGPO_OK);
        EXPECT_GT(a.listed ? stats.session.datagrams_forged : stats.session.datagrams_dropped, 10);
    } else {
        EXPECT_TRUE(match.spectatorAgrees(0));
    }
    EXPECT_TRUE(match.agreesWithReference());
    EXPECT_TRUE(match.closeCleanly());
}

INSTANTIATE_TEST_SUITE_P(Spectators, SpectatorAdmission,
                         ::testing::Values(Admission{"ListedWithTheKey", true, 0, true},
                                           Admission{"NotListed", false, 0, false},
                                           Admission{"ListedWithAnotherKey", true, 77, false}),
                         [](const ::testing::TestParamInfo<Admission>& info) {
                             return std::string(info.param.name);
                         });

TEST(RollbackSpectator, SpectatorHandlesAreByAddressAndLimited) {
    MatchOptions options;
    Match match(options);
    GGPOSession* host = match.peers[0]->session;
    TestPeer::current = match.peers[0].get();
    auto add = [&](const char* ip, unsigned short port, GGPOPlayerHandle* handle) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.type = GGPO_PLAYERTYPE_SPECTATOR;
        std::snprintf(player.u.remote.ip_address, sizeof player.u.remote.ip_address, "%s", ip);
        player.u.remote.port = port;
        return ggpo_add_player(host, &player, handle);
    };
    GGPOPlayerHandle first = 0, again = 0, other = 0;
    ASSERT_EQ(add("10.0.9.1", 9000, &first), GGPO_OK);
    EXPECT_GE(first, GGPO_SPECTATOR_HANDLE_BASE);
    EXPECT_EQ(add("10.0.9.1", 9000, &again), GGPO_OK);
    EXPECT_EQ(again, first); // listed again by the lobby: the same spectator
    // The other player's address, and addresses that are none, are refused.
    EXPECT_EQ(add("10.0.0.2", 7000, &other), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(add("10.0.9.300", 9000, &other), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(add("10.0.9.2", 0, &other), GGPO_ERRORCODE_INVALID_REQUEST);
    for (int s = 1; s < GGPO_MAX_SPECTATORS; s++)
        ASSERT_EQ(add("10.0.9.1", static_cast<unsigned short>(9000 + s), &other), GGPO_OK);
    EXPECT_EQ(add("10.0.9.1", 8999, &other), GGPO_ERRORCODE_PLAYER_OUT_OF_RANGE);
    ASSERT_EQ(ggpo_disconnect_player(host, first), GGPO_OK);
    EXPECT_EQ(ggpo_disconnect_player(host, first), GGPO_ERRORCODE_PLAYER_DISCONNECTED);
    EXPECT_EQ(add("10.0.9.1", 8999, &other), GGPO_OK); // the freed place
    EXPECT_TRUE(match.closeCleanly());
}

} // namespace
} // namespace rollback_test
