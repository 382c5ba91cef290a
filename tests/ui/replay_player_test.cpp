// The replay player's moves through a recorded match: every seek, backwards and forwards, lands
// on the exact snapshot a straight playback reaches; rounds are jumped to at their first frame;
// play runs at its speed and stops at the end; a replay that stopped matching plays only up to
// the last frame a checksum vouched for.
#include "fight/replay_support.h"
#include "services/audio.h"
#include "ui/replay_player.h"

#include <gtest/gtest.h>

namespace {
using namespace replay_test;

class ReplayPlayerTest : public ReplayFixture {
protected:
    // Every snapshot of a straight playback, from frame 0 to the end.
    static std::vector<Game::SaveState> straight(const Replay& replay) {
        ReplayPlayback playback;
        std::string problem;
        EXPECT_TRUE(playback.start(replay, problem)) << problem;
        std::vector<Game::SaveState> states = {playback.game().saveState()};
        while (playback.step())
            states.push_back(playback.game().saveState());
        return states;
    }
};

TEST_F(ReplayPlayerTest, EverySeekLandsOnTheExactSnapshotOfThatFrame) {
    const Replay replay = record(config, 2, 2000, 10).replay;
    const std::vector<Game::SaveState> states = straight(replay);
    ReplayPlayer player;
    std::string problem;
    ASSERT_TRUE(player.open(replay, problem)) << problem;
    ASSERT_EQ(player.lastFrame(), 2000);
    EXPECT_EQ(player.frame(), 0);
    EXPECT_TRUE(sim::sameSnapshot(player.game().saveState(), states[0]));
    // Around the snapshots kept every second, far back, far ahead, both ends, and past them.
    for (const int64_t target : {1, 59, 60, 61, 1999, 2000, 0, 1300, 119, 120, 121, 1260, 1259, -5, 2500}) {
        player.seek(target);
        const int64_t expected = std::clamp<int64_t>(target, 0, 2000);
        ASSERT_EQ(player.frame(), expected) << target;
        EXPECT_TRUE(sim::sameSnapshot(player.game().saveState(), states[static_cast<size_t>(expected)]))
            << target;
    }
    // Frame steps and play from there follow the straight playback too.
    player.seek(700);
    player.stepFrame();
    EXPECT_TRUE(sim::sameSnapshot(player.game().saveState(), states[701]));
    player.speed = 4;
    player.play();
    EXPECT_EQ(player.frame(), 705);
    EXPECT_TRUE(sim::sameSnapshot(player.game().saveState(), states[705]));
}

TEST_F(ReplayPlayerTest, RoundsAreJumpedToAtTheirFirstFrame) {
    const Replay replay = record(config, 2, 4000, 10).replay;
    ReplayPlayer player;
    std::string problem;
    ASSERT_TRUE(player.open(replay, problem)) << problem;
    const std::vector<int64_t>& rounds = player.roundStarts();
    ASSERT_GE(rounds.size(), 3u) << "the script should reach round 3 in 4000 frames";
    EXPECT_EQ(rounds[0], 0);
    player.seek(rounds[1] + 200);
    player.jumpRound(1);
    EXPECT_EQ(player.frame(), rounds[2]);
    EXPECT_EQ(player.game().state.round, 3);
    // The round just begun: its clock stands at the start.
    EXPECT_EQ(player.game().state.timer, player.game().roundStartTimer());
    player.jumpRound(-1);
    EXPECT_EQ(player.frame(), rounds[1]);
    EXPECT_EQ(player.status, "Round 2");
    player.jumpRound(-1);
    player.jumpRound(-1);
    EXPECT_EQ(player.frame(), 0);
}

TEST_F(ReplayPlayerTest, PlayStopsAtTheEndAndSaysHowTheMatchEnded) {
    const Replay replay = record(config, 2, 130, 99).replay;
    ReplayPlayer player;
    std::string problem;
    ASSERT_TRUE(player.open(replay, problem)) << problem;
    player.speed = 2;
    for (int i = 0; i < 64; i++)
        player.play();
    EXPECT_EQ(player.frame(), 128);
    EXPECT_FALSE(player.paused);
    player.play();
    player.play();
    EXPECT_EQ(player.frame(), 130);
    EXPECT_TRUE(player.paused);
    EXPECT_EQ(player.status, "End of replay: the match was left before its end");
}

TEST_F(ReplayPlayerTest, AReplayThatNoLongerMatchesPlaysOnlyWhatItsChecksumsVouchFor) {
    Replay replay = record(config, 2, 1500, 99).replay;
    for (int64_t f = 700; f < 730; f++)
        replay.inputs[static_cast<size_t>(f * 2)] = sim::press(f % 2 ? "uC" : "u").toWord();
    ReplayPlayer player;
    std::string problem;
    ASSERT_TRUE(player.open(replay, problem)) << problem;
    EXPECT_EQ(player.lastFrame(), 660);
    EXPECT_EQ(player.status, "this replay no longer matches from round 1, frame 660");
    player.seek(1400);
    EXPECT_EQ(player.frame(), 660);
}

TEST_F(ReplayPlayerTest, OpeningAndSeekingMakeNoSound) {
    const Replay replay = record(config, 2, 1500, 99).replay;
    sim::silence();
    ReplayPlayer player;
    std::string problem;
    ASSERT_TRUE(player.open(replay, problem)) << problem;
    player.seek(1200);
    player.seek(100);
    EXPECT_EQ(sim::timesPlayed("round_1"), 0);
    EXPECT_EQ(g::audio.music().getStatus(), sf::Sound::Stopped);
    EXPECT_FALSE(g::audio.isMuted());
}
} // namespace

namespace {
// Training's overlays over a replay: the feed logs the replay's own inputs and meters the frames
// as they play, starts over at a jump, and is refused for a replay of four.
TEST_F(ReplayPlayerTest, OverlaysAreFedTheReplaysInputsAsItPlays) {
    const Replay replay = record(config, 2, 600, 99).replay;
    ReplayPlayer player;
    std::string problem;
    ASSERT_TRUE(player.open(replay, problem)) << problem;
    ASSERT_TRUE(player.showOverlays(true));
    player.seek(299);
    const int facing[2] = {player.game().players[0].state.facing, player.game().players[1].state.facing};
    player.stepFrame();
    for (int f = 0; f < 2; f++) {
        ASSERT_GT(player.feed().inputs(f).size(), 0) << "fighter " << f;
        // The newest entry is what the fighter held on the last frame played, as it faced then.
        InputLog expected;
        expected.push(Button::Flag::fromWord(replay.input(299, f)), facing[f]);
        const InputLog::Entry& newest = player.feed().inputs(f).newest(0);
        EXPECT_EQ(newest.direction, expected.newest(0).direction) << "fighter " << f;
        EXPECT_EQ(newest.buttons, expected.newest(0).buttons) << "fighter " << f;
    }
    EXPECT_GT(player.feed().meter().length() + (player.feed().meter().advantage() ? 1 : 0), 0)
        << "the fighters did something in five seconds";
    // A jump back starts the feed over from the second it lands in.
    player.seek(30);
    EXPECT_LE(player.feed().inputs(0).size(), 30);
    EXPECT_TRUE(player.showOverlays(false));

    const Replay tag = record(config, 4, 120, 99).replay;
    ReplayPlayer four;
    ASSERT_TRUE(four.open(tag, problem)) << problem;
    EXPECT_FALSE(four.showOverlays(true));
    EXPECT_FALSE(four.overlaysShown());
}
} // namespace
