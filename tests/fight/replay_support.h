#pragma once
// Recorded matches for the replay tests: a match of the small test moveset played from a
// scripted (or computer) input through the recorder, as a match driver would, together with the
// match's own final snapshot to compare the playback with.

#include "fight/cpu_opponent.h"
#include "fight/replay_recorder.h"
#include "support/sim_fixture.h"
#include "support/store_workdir.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace replay_test {

// A scripted input for fighter `slot` at frame `frame`: a hashed choice held for a few frames
// among walking, jumping, crouching, attacking, taunting and voting.
inline Button::Flag script(int64_t frame, int slot) {
    static const char* const choices[] = {"r", "rA", "A", "", "d", "dl", "u", "ur", "l", "P", "B", "rB", "C"};
    uint32_t h = static_cast<uint32_t>(frame / 4) * 2654435761u ^ static_cast<uint32_t>(slot) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    std::string keys = choices[h % (sizeof choices / sizeof *choices)];
    // Fighters on the right walk in from the other side.
    if (slot % 2 == 1)
        for (char& c : keys)
            c = c == 'r' ? 'l' : c == 'l' ? 'r' : c;
    return sim::press(keys);
}

struct Recorded {
    Replay replay;
    Game::SaveState final{};
    int32_t winner = -1;
};

// Plays `frames` steps of a match of `count` fighters wearing `config`, fighter i played by the
// computer at level cpuLevels[i] when that is above 0, or until the match is over: at the
// rematch prompt fighter 0 votes to end it.
inline Recorded record(const Player::Config& config, int count, int64_t frames, int roundTime,
                       std::vector<int> cpuLevels = {}) {
    auto game = std::make_unique<Game>();
    for (int i = 0; i < count; i++)
        game->players[i].setConfig(config);
    game->init(count, 3, roundTime);
    std::vector<std::unique_ptr<CpuOpponent>> cpus(4);
    for (size_t i = 0; i < cpuLevels.size(); i++)
        if (cpuLevels[i] > 0)
            cpus[i] = std::make_unique<CpuOpponent>(*game, static_cast<int>(i), cpuLevels[i], 99 + i);
    ReplayRecorder recorder;
    recorder.start(*game, Replay::Local, cpuLevels);
    for (int64_t f = 0; f < frames && !game->done(); f++) {
        for (int i = 0; i < count; i++) {
            const auto& cpu = cpus[static_cast<size_t>(i)];
            game->players[i].input = cpu ? cpu->think(*game) : script(f, i);
            if (game->state.matchOver) game->players[i].input = sim::press(i == 0 ? "D" : "");
        }
        recorder.advance(*game);
    }
    return {recorder.replay, game->saveState(), game->state.matchOver ? game->matchWinner() : -1};
}

// The test moveset with a heavy hit on C, so that scripted fights end in knock-outs, in a working
// directory of its own whose save/ receives the replays.
class ReplayFixture : public sim::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::registerAttack("sim_heavy", sim::jabBox(25));
        config.moves[Move::Custom01] = "sim_heavy";
        config.motions[Move::Custom01] = "C";
    }

    StoreWorkDir dir;
};

} // namespace replay_test
