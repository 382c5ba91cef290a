#include "data/shipped_data.h"
#include "services/save.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// A four-fighter match played from a fixed script of inputs: replaying it from a fresh match,
// or from a snapshot after unrelated snapshots were loaded, must reach the same bytes each step.
class DeterminismTest : public sim::SimTest {
protected:
    static constexpr int Steps = 4000;

    void SetUp() override {
        SimTest::SetUp();
        // Heavy hits, so that the script's fights end in knock-outs as well as at time up.
        sim::registerAttack("sim_jab", sim::jabBox(34));
        HitBox launcher = sim::jabBox(9);
        launcher.force = {1, 6};
        launcher.knockdown = true;
        sim::registerAttack("sim_launcher", launcher);
        config.moves[Move::Custom01] = "sim_launcher";
        config.motions[Move::Custom01] = "236B";
        fighters = {config};
    }

    // Plays the script, then replays it from a fresh match and from a snapshot.
    void checkReplays(bool expectKnockOut);

    std::vector<Player::Config> fighters;

    // The scripted input of fighter `slot` at step `step`: a hashed choice, held for a few steps,
    // among walking in (f), backing off (b), jumping, crouching, attacking, taunting and voting.
    static Button::Flag script(int step, int slot) {
        static const char* const choices[] = {"f",  "fA", "A", "",  "d", "db", "u",
                                              "uf", "b",  "P", "B", "f", "fB", "A"};
        uint32_t h = static_cast<uint32_t>(step / 4) * 2654435761u ^ static_cast<uint32_t>(slot) * 40503u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        std::string keys = choices[h % (sizeof choices / sizeof *choices)];
        for (char& c : keys) {
            if (c == 'f' || c == 'b') c = (c == 'f') == (slot < 2) ? 'r' : 'l';
        }
        return sim::press(keys);
    }

    void prepare(Game& game) {
        for (int i = 0; i < 4; i++)
            game.players[i].setConfig(fighters[i % fighters.size()]);
        game.init(4, 3, 10);
    }

    static void play(Game& game, int step) {
        for (int i = 0; i < 4; i++)
            game.players[i].input = script(step, i);
        game.advanceFrame();
    }
};

void DeterminismTest::checkReplays(bool expectKnockOut) {
    Game game;
    prepare(game);
    std::vector<Game::SaveState> record = {game.saveState()};
    int knockOuts = 0;
    int rounds = 0;
    int lowestHealth = 100;
    for (int step = 0; step < Steps; step++) {
        play(game, step);
        record.push_back(game.saveState());
        knockOuts += record.back().state.slowMotion == 120;
        rounds = std::max(rounds, static_cast<int>(game.state.round));
        for (const Player::State& fighter : record.back().players)
            lowestHealth = std::min(lowestHealth, fighter.health);
    }
    ASSERT_LT(lowestHealth, 60) << "the script should land hits";
    if (expectKnockOut) {
        ASSERT_GT(knockOuts, 0) << "the script should knock someone out";
    }
    ASSERT_GT(rounds, 2);

    Game fresh;
    prepare(fresh);
    for (int step = 0; step < Steps; step++) {
        play(fresh, step);
        ASSERT_TRUE(sim::sameSnapshot(fresh.saveState(), record[step + 1])) << "fresh match, step " << step;
    }

    // Unrelated snapshots loaded and played on before the one the replay starts from.
    constexpr int Middle = Steps / 2;
    for (const int from : {Steps - 7, 13, Middle + 500}) {
        game.loadState(record[from]);
        for (int step = from; step < from + 37; step++)
            play(game, step + 11);
    }
    game.loadState(record[Middle]);
    for (int step = Middle; step < Steps; step++) {
        play(game, step);
        ASSERT_TRUE(sim::sameSnapshot(game.saveState(), record[step + 1])) << "replay, step " << step;
    }
}

TEST_F(DeterminismTest, ReplaysReachTheSameStateEveryStep) {
    checkReplays(true);
}

// The shipped fighters, with their real moves: projectiles of motion, launchers, knock-downs.
TEST_F(DeterminismTest, ShippedFightersReplayTheSameStateEveryStep) {
    std::vector<std::string> loaded;
    {
        shipped::DataWorkDir dir;
        for (const std::string& name : shipped::moveNames())
            if (g::save.getAnimation("data/moves/" + name + ".json")) loaded.push_back(name);
    }
    fighters = shipped::fighters();
    ASSERT_FALSE(loaded.empty()) << shipped::movesDir() << " holds no moves: assemble the data set first";
    ASSERT_GE(fighters.size(), 4u);
    // Four different fighters, so the replay covers more than one moveset.
    fighters.resize(4);
    checkReplays(false);
    for (const std::string& name : loaded)
        g::save.animationCache.erase(name);
}
} // namespace
