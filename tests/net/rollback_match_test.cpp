// The real match under the rollback session: peers on the in-memory network each play their own
// `Game` with the shipped fighters, roll it back and replay it as late inputs arrive, and must
// reach exactly the state of a match played once with everybody's true inputs.

#include "data/shipped_data.h"
#include "fight/game_state.h"
#include "support/session_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace rollback_test;

class MatchGame final : public GameAdapter {
public:
    MatchGame(int players, const std::vector<PlayerConfig>& roster) {
        for (int i = 0; i < players; i++)
            game.players[i].setConfig(roster[static_cast<size_t>(i * 2 + 1) % roster.size()]);
        game.init(players, 3, 99);
    }
    size_t stateSize() const override { return sizeof(Game::SaveState); }
    void saveTo(void* block) const override { *static_cast<Game::SaveState*>(block) = game.saveState(); }
    void loadFrom(const void* block) override { game.loadState(*static_cast<const Game::SaveState*>(block)); }
    void step(const uint32_t inputs[4]) override {
        for (int i = 0; i < game.playerCount; i++)
            game.players[i].input = Button::Flag::fromWord(inputs[i]);
        game.advanceFrame();
    }
    int32_t checksum() const override {
        const uint64_t sum = snapshotChecksum(game.saveState());
        return static_cast<int32_t>(sum ^ (sum >> 32));
    }

    Game game;
};

class RollbackMatch : public shipped::FightersTest {
protected:
    static void play(int players) {
        MatchOptions options;
        options.players = players;
        options.seed = 40 + static_cast<uint32_t>(players);
        options.link.latencyMs = 40;
        options.link.jitterMs = 15;
        options.link.loss = 0.05;
        options.link.reorder = 0.05;
        options.makeGame = [players](int) { return std::make_unique<MatchGame>(players, roster); };
        Match match(options);
        // Past the intro and well into the fight.
        ASSERT_TRUE(match.runUntil(1500));
        EXPECT_TRUE(match.agreesWithReference());
        const MatchReport report = match.report();
        EXPECT_GT(report.rollbacksPerSecond, 1) << "the run should have rolled back";
        std::printf("%s\n", report.row(std::to_string(players) + "P real match, rtt 80 loss 5%").c_str());
        // The fighters really fought: somebody took damage.
        const auto& game = static_cast<MatchGame&>(*match.peers[0]->game).game;
        bool hurt = game.state.round > 1;
        for (int i = 0; i < players; i++)
            hurt |= game.players[i].state.health < Player::State{}.health;
        EXPECT_TRUE(hurt);
        EXPECT_TRUE(match.closeCleanly());
    }
};

TEST_F(RollbackMatch, TwoPeersReachTheReferenceMatch) {
    play(2);
}

TEST_F(RollbackMatch, FourPeersReachTheReferenceMatch) {
    play(4);
}
} // namespace
