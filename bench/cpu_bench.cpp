// The computer opponent's work per frame: every fighter of a four-fighter tag match played by
// a level-8 opponent, mid-fight, with the shipped fighters and their real moves from the
// assembled data set in runtime/. Only the four think() calls of a frame are timed; the match
// step between them is not. Budget: 20 us a frame, so a training dummy or a CPU partner never
// costs a frame.

#include "fight/cpu_opponent.h"
#include "fight/game_state.h"
#include "services/save.h"
#include "support/shipped_fighters.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {
void BM_CpuThinkFourFighters(benchmark::State& state) {
    const std::vector<Player::Config>& configs = bench::shippedFighters();
    auto game = std::make_unique<Game>();
    for (int i = 0; i < 4; i++)
        game->players[i].setConfig(configs[static_cast<size_t>(i) % configs.size()]);
    game->init(4, 3, 99);
    std::vector<std::unique_ptr<CpuOpponent>> cpus;
    for (int i = 0; i < 4; i++)
        cpus.push_back(std::make_unique<CpuOpponent>(*game, i, 8, 1234 + static_cast<uint64_t>(i)));
    auto frame = [&] {
        for (int i = 0; i < 4; i++)
            game->players[i].input = cpus[static_cast<size_t>(i)]->think(*game);
    };
    // Into the fight: past the intro and a few seconds of play, so moves have been seen.
    while (game->inIntro())
        game->advanceFrame();
    for (int f = 0; f < 600; f++) {
        frame();
        game->advanceFrame();
    }
    const Game::SaveState midFight = game->saveState();
    int64_t frames = 0;
    int hits = 0;
    int lastHealth = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        game->advanceFrame();
        frames++;
        int health = 0;
        for (int i = 0; i < 4; i++)
            health += game->players[i].state.health;
        if (health < lastHealth) hits++;
        lastHealth = health;
        // Keep it mid-fight: back to the same moment when a round is decided.
        if (game->state.roundResult != 0 || game->state.matchOver) game->loadState(midFight);
    }
    state.counters["hits/frame"] =
        benchmark::Counter(static_cast<double>(hits) / static_cast<double>(frames));
}
BENCHMARK(BM_CpuThinkFourFighters)->UseManualTime();
} // namespace
