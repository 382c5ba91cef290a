// The rematch of an online match: the vote travels as the end screen's inputs, and once every
// peer has said yes the next match starts inside the same session, on the same frame everywhere,
// with the peers' matches agreeing from there on.
#include "data/shipped_data.h"
#include "net/match_game_adapter.h"

#include <gtest/gtest.h>

namespace {
using namespace rollback_test;

constexpr uint32_t B = 1u << Button::B;
constexpr uint32_t D = 1u << Button::D;

class OnlineRematch : public shipped::FightersTest {};

// Rounds of a second: both fighters stand, every round is a time-up on equal health, and the one
// round to win makes the first match a draw at frame ~480. Then peer 0 taps B from frame 520, and
// peer 1 taps `vote` from frame 560.
struct Vote {
    uint32_t peer1;
    bool rematch;
};

class OnlineRematchVote : public OnlineRematch, public ::testing::WithParamInterface<Vote> {};

TEST_P(OnlineRematchVote, StartsTheNextMatchInTheSameSessionOnTheSameFrameOrEnds) {
    const Vote vote = GetParam();
    MatchOptions options;
    options.link.latencyMs = 40;
    options.link.jitterMs = 10;
    options.link.loss = 0.02;
    options.predictionMask = 0xF; // as the game: presses are never guessed
    const std::vector<Player::Config> fighters = {roster[0], roster[3]};
    options.makeGame = [&](int) { return std::make_unique<MatchGameAdapter>(fighters, 1, 1); };
    options.script = [vote](int peer, int32_t frame) -> uint32_t {
        if (frame % 10 != 0) return 0;
        if (peer == 0 && frame >= 520) return B;
        if (peer == 1 && frame >= 560) return vote.peer1;
        return 0;
    };
    Match match(options);
    ASSERT_TRUE(match.runUntil(700));
    EXPECT_TRUE(match.agreesWithReference());
    // The settled frames: the reference replays the true inputs.
    std::vector<int32_t> restarts[2];
    for (int p : {0, 1}) {
        const auto& game = static_cast<MatchGameAdapter&>(*match.peers[static_cast<size_t>(p)]->game);
        for (int32_t f = 0; f < 700 - GGPO_MAX_PREDICTION_FRAMES - 1; f++)
            if (game.restartedAt[static_cast<size_t>(f)]) restarts[p].push_back(f);
        // One session all along: it never stopped running or lost its peer.
        EXPECT_EQ(countEvents(*match.peers[static_cast<size_t>(p)], GGPO_EVENTCODE_RUNNING), 1);
        EXPECT_EQ(countEvents(*match.peers[static_cast<size_t>(p)], GGPO_EVENTCODE_DISCONNECTED_FROM_PEER),
                  0);
        EXPECT_EQ(countEvents(*match.peers[static_cast<size_t>(p)], GGPO_EVENTCODE_DESYNC), 0);
    }
    if (vote.rematch) {
        // Peer 1's first yes is the last vote: the step of frame 560 starts the next match.
        EXPECT_EQ(restarts[0], std::vector<int32_t>{560});
        EXPECT_EQ(restarts[1], std::vector<int32_t>{560});
    } else {
        EXPECT_TRUE(restarts[0].empty());
        EXPECT_TRUE(restarts[1].empty());
    }
    for (auto& peer : match.peers) {
        const Game& game = static_cast<MatchGameAdapter&>(*peer->game).game;
        if (vote.rematch) {
            // A fresh match: round 1 of a cleared score, its clock running, nobody's vote kept.
            EXPECT_FALSE(game.state.matchOver);
            EXPECT_FALSE(game.done());
            EXPECT_EQ(game.state.round, 1);
            EXPECT_EQ(game.state.wins[0] + game.state.wins[1], 0);
            EXPECT_EQ(game.state.rematch[0] + game.state.rematch[1], 0);
            EXPECT_LT(game.state.timer, game.roundStartTimer());
        } else {
            EXPECT_TRUE(game.state.matchOver);
            EXPECT_TRUE(game.done());
        }
    }
    EXPECT_TRUE(match.peersAgree(0, 1, 400));
    EXPECT_TRUE(match.closeCleanly());
}

INSTANTIATE_TEST_SUITE_P(Votes, OnlineRematchVote, ::testing::Values(Vote{B, true}, Vote{D, false}),
                         [](const ::testing::TestParamInfo<Vote>& info) {
                             return std::string(info.param.rematch ? "BothYes" : "SecondSaysEnd");
                         });
} // namespace
