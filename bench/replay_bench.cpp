// Replays of real matches: two shipped fighters played by the computer at the top level (the
// busiest input a match gets) for up to three minutes. Measures the replay's size per minute of
// match (budget: 20 KB), and how fast a replay is checked and how fast the player seeks, in
// frames replayed per second (a step costs microseconds, so a three-minute match checks in well
// under a second).

#include "fight/cpu_opponent.h"
#include "fight/replay_playback.h"
#include "fight/replay_recorder.h"
#include "services/audio.h"
#include "support/shipped_fighters.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr int64_t ThreeMinutes = 3 * 60 * 60;

// A match of two computers, rematches included, recorded for three minutes.
const Replay& computerMatch() {
    static const Replay replay = [] {
        g::audio.setMuted(true);
        const std::vector<Player::Config>& fighters = bench::shippedFighters();
        auto game = std::make_unique<Game>();
        for (int i = 0; i < 2; i++)
            game->players[i].setConfig(fighters[static_cast<size_t>(i + 1)]);
        game->init(2);
        CpuOpponent cpus[] = {{*game, 0, 8, 11}, {*game, 1, 8, 12}};
        ReplayRecorder recorder;
        recorder.start(*game, Replay::Local, std::vector<int>{8, 8});
        for (int64_t f = 0; f < ThreeMinutes && !game->done(); f++) {
            for (int i = 0; i < 2; i++) {
                // The computer plays the fight; at the rematch vote both ask for another match.
                Button::Flag vote;
                vote.B = 1;
                game->players[i].input = game->state.matchOver ? vote : cpus[i].think(*game);
            }
            recorder.advance(*game);
        }
        g::audio.setMuted(false);
        return recorder.replay;
    }();
    return replay;
}

void BM_ReplaySizePerMinute(benchmark::State& state) {
    const Replay& replay = computerMatch();
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = replay.saveToBytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    const double minutes = static_cast<double>(replay.frames()) / 3600;
    state.counters["frames"] = static_cast<double>(replay.frames());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bytes/minute"] = static_cast<double>(bytes) / minutes;
}
BENCHMARK(BM_ReplaySizePerMinute)->Unit(benchmark::kMillisecond);

void BM_ReplayCheckThreeMinutes(benchmark::State& state) {
    const Replay& replay = computerMatch();
    g::audio.setMuted(true);
    for (auto _ : state) {
        ReplayCheck check;
        std::string problem;
        if (!checkReplay(replay, check, problem) || check.mismatch)
            state.SkipWithError("the replay does not match");
    }
    g::audio.setMuted(false);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(replay.frames()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayCheckThreeMinutes)->Unit(benchmark::kMillisecond);
} // namespace
