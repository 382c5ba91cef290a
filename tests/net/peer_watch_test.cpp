/*
 * Checks how PeerWatch ranks connection news and how the match driver feeds it. The first test
 * runs a table of event sequences, each on a fresh PeerWatch. It compares the resulting notice and
 * whether the match is over, then checks that reset empties the notice. The second test drives
 * NetGame through a GGPO sync test session with two local players, using input words with the top
 * bit set. It then calls NetGame::onEvent directly with an interrupted, a disconnected and a
 * desync event. NetGame's game and watch are shared globals, so the test resets them before use
 * and resets the watch again at the end.
 */
#include "net/net_game.h"
#include "net/peer_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
TEST(PeerWatchTest, TheNoticeNamesTheWorstNewsAndADepartureEndsTheMatch) {
    struct Case {
        const char* what;
        std::function<void(PeerWatch&)> events;
        const char* notice;
        bool over;
    };
    // Slots are zero-based and the notice counts from one, so left(2) reads "player 3". The table
    // also shows the ranking: a desync beats a departure, a leave beats a later loss of the same
    // slot, a loss beats an interruption, and resumed clears an interruption.
    const std::vector<Case> cases = {
        {"nothing happened", [](PeerWatch&) {}, "", false},
        {"interrupted", [](PeerWatch& w) { w.interrupted(1); }, "Connection to player 2 interrupted", false},
        {"interrupted, then back",
         [](PeerWatch& w) {
             w.interrupted(1);
             w.resumed(1);
         },
         "", false},
        {"left", [](PeerWatch& w) { w.left(2); }, "player 3 left", true},
        // A leaver is dropped by the session right after; it still left.
        {"left, then dropped",
         [](PeerWatch& w) {
             w.left(1);
             w.lost(1);
         },
         "player 2 left", true},
        {"dropped after an interruption",
         [](PeerWatch& w) {
             w.interrupted(0);
             w.lost(0);
         },
         "Connection lost: player 1", true},
        {"a departure before another's interruption",
         [](PeerWatch& w) {
             w.interrupted(0);
             w.lost(3);
         },
         "Connection lost: player 4", true},
        {"desync over everything",
         [](PeerWatch& w) {
             w.left(1);
             // Only the first desync frame is reported: 412 is named, not the later 500.
             w.desync(412);
             w.desync(500);
         },
         "The matches differ from frame 412: match stopped", true},
        {"slots out of range are ignored",
         [](PeerWatch& w) {
             // Slot 4 is refused while slot 3 is accepted in the case above, so the valid slots
             // run from 0 to 3.
             w.left(-1);
             w.lost(4);
         },
         "", false},
    };
    for (const Case& c : cases) {
        PeerWatch watch;
        c.events(watch);
        EXPECT_EQ(watch.notice(), c.notice) << c.what;
        EXPECT_EQ(watch.over(), c.over) << c.what;
        // Whatever a case left behind, reset must bring the notice back to empty.
        watch.reset();
        EXPECT_EQ(watch.notice(), "") << c.what;
    }
}

// The match driver through a sync test session: a peer's input word carrying the leave bit marks
// that player as gone (this peer's own never does), the session's events name the right slot,
// and the bit never reaches a fighter.
TEST(PeerWatchTest, TheDriverTellsALeaverFromALostPeer) {
    // The driver works on NetGame's global game and watch, so both are put back to a fresh state
    // before the session starts.
    Game& game = NetGame::game;
    game = Game();
    game.init(2);
    game.players[0].seat = 0;
    game.players[1].seat = -1;
    NetGame::watch.reset();
    GGPOSessionCallbacks callbacks{
        NetGame::beginGame,  NetGame::saveGameState, NetGame::loadGameState, nullptr,
        NetGame::freeBuffer, NetGame::advanceFrame,  NetGame::onEvent};
    // A sync test session with two players and four-byte inputs, using the driver's own callbacks.
    ASSERT_EQ(ggpo_start_synctest(&NetGame::ggpo, &callbacks, "Skirmora", 2, 4, 1), GGPO_OK);
    for (int i = 0; i < 2; i++) {
        GGPOPlayer player{};
        player.size = sizeof player;
        player.type = GGPO_PLAYERTYPE_LOCAL;
        player.player_num = i + 1;
        ASSERT_EQ(ggpo_add_player(NetGame::ggpo, &player, &NetGame::handle[i]), GGPO_OK);
    }
    // Bit 31 is the leave bit and bit 3 a direction. From frame 3 on, the second word is
    // 0x80000008.
    const uint32_t leave = 1u << 31, right = 1u << 3;
    // The sync test's output goes to stderr. It is captured here and discarded after close.
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 6; frame++) {
        // This peer's own word with the bit (it is leaving) marks nobody; the other's does.
        uint32_t words[2] = {leave, frame >= 3 ? (leave | right) : right};
        for (int i = 0; i < 2; i++)
            ASSERT_EQ(ggpo_add_local_input(NetGame::ggpo, NetGame::handle[i], &words[i], 4), GGPO_OK);
        // The driver's frame callback is called directly. over must turn true at frame 3, the
        // first frame in which the second word carries the leave bit.
        NetGame::advanceFrame(0);
        EXPECT_EQ(NetGame::watch.over(), frame >= 3) << frame;
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(game.players[i].input.toWord() & leave, 0u) << frame;
    }
    NetGame::close();
    testing::internal::GetCapturedStderr();
    // Slot 0's own word carried the leave bit on every frame, yet it is still Playing.
    EXPECT_EQ(NetGame::watch.state(0), PeerWatch::State::Playing);
    // The leaver is slot 1, which the notice shows as player 2.
    EXPECT_EQ(NetGame::watch.notice(), "player 2 left");

    // The session's events, by player handle.
    NetGame::watch.reset();
    testing::internal::CaptureStdout();
    GGPOEvent event{};
    event.code = GGPO_EVENTCODE_CONNECTION_INTERRUPTED;
    // Events carry a GGPO player handle. The driver must map handle[1] back to slot 1.
    event.u.connection_interrupted.player = NetGame::handle[1];
    NetGame::onEvent(&event);
    EXPECT_EQ(NetGame::watch.notice(), "Connection to player 2 interrupted");
    event = GGPOEvent{};
    event.code = GGPO_EVENTCODE_DISCONNECTED_FROM_PEER;
    event.u.disconnected.player = NetGame::handle[1];
    NetGame::onEvent(&event);
    // A disconnect of the same player replaces the interruption notice.
    EXPECT_EQ(NetGame::watch.notice(), "Connection lost: player 2");
    event = GGPOEvent{};
    event.code = GGPO_EVENTCODE_DESYNC;
    event.u.desync.frame = 77;
    // The desync report is written to stderr, so it is captured and dropped like the earlier
    // output.
    testing::internal::CaptureStderr();
    NetGame::onEvent(&event);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(NetGame::watch.notice(), "The matches differ from frame 77: match stopped");
    EXPECT_FALSE(NetGame::finished()) << "the notice is shown a while before the screen closes";
    // Leaves the global watch empty for any test that runs afterwards.
    NetGame::watch.reset();
}
} // namespace
