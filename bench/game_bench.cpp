// The match step as the rollback session drives it: fighters attacking each other from a
// fixed script, one step with 2 and with 4 fighters, a snapshot save and load with its checksum,
// and a rollback of 8 steps. The fighters are the small moveset made up for the tests (second
// argument 0) or the shipped fighters with their real moves from the assembled data set in
// runtime/ (second argument 1). Every step also counts heap allocations, which must stay at
// zero mid-fight.

#include "app/services.h"
#include "fight/game_state.h"
#include "services/save.h"
#include "support/mid_fight.h"
#include "support/shipped_fighters.h"
#include "support/sim_moves.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<uint64_t> allocations{0};
} // namespace

// GCC cannot see that malloc and free pair up behind the replaced operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {
constexpr int Cycle = 256;

using bench::MidFight;

// The shipped fighters with their real moves, or the small moveset made up for the tests.
std::vector<Player::Config> fighters(bool shipped) {
    return shipped ? bench::shippedFighters() : std::vector<Player::Config>{sim::registerMoveset()};
}

// Health lost over one cycle of the script: shows that the fighters really trade hits.
int damageOverCycle(MidFight& fight) {
    int before = 0;
    int after = 0;
    for (int i = 0; i < fight.game.playerCount; i++)
        before += fight.game.players[i].state.health;
    while (fight.step < Cycle)
        fight.advance();
    for (int i = 0; i < fight.game.playerCount; i++)
        after += fight.game.players[i].state.health;
    fight.rewind();
    return before - after;
}

void BM_Step(benchmark::State& state) {
    MidFight fight(static_cast<int>(state.range(0)), fighters(state.range(1) != 0));
    state.counters["damage/cycle"] = damageOverCycle(fight);
    uint64_t allocated = 0;
    for (auto _ : state) {
        const uint64_t before = allocations.load(std::memory_order_relaxed);
        fight.advance();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        if (fight.step == Cycle) {
            // Back to the same mid-fight moment, so every cycle measures the same fight.
            state.PauseTiming();
            fight.rewind();
            state.ResumeTiming();
        }
    }
    state.counters["allocs/step"] = benchmark::Counter(static_cast<double>(allocated) / state.iterations());
    state.counters["SaveState bytes"] = sizeof(Game::SaveState);
}
BENCHMARK(BM_Step)->Args({2, 0})->Args({4, 0})->Args({2, 1})->Args({4, 1});

void BM_SaveLoad(benchmark::State& state) {
    MidFight fight(4, fighters(false));
    for (auto _ : state) {
        Game::SaveState snapshot = fight.game.saveState();
        benchmark::DoNotOptimize(snapshot);
        fight.game.loadState(snapshot);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SaveLoad);

void BM_SnapshotChecksum(benchmark::State& state) {
    MidFight fight(4, fighters(false));
    const Game::SaveState snapshot = fight.game.saveState();
    for (auto _ : state)
        benchmark::DoNotOptimize(snapshotChecksum(snapshot));
    state.counters["bytes"] = sizeof snapshot;
}
BENCHMARK(BM_SnapshotChecksum);

void BM_Rollback8(benchmark::State& state) {
    MidFight fight(4, fighters(state.range(0) != 0));
    std::vector<Game::SaveState> saved(8);
    for (auto _ : state) {
        fight.rewind();
        for (int i = 0; i < 8; i++) {
            fight.advance();
            saved[i] = fight.game.saveState();
        }
        benchmark::DoNotOptimize(saved.data());
    }
}
BENCHMARK(BM_Rollback8)->Arg(0)->Arg(1);
} // namespace

int main(int argc, char** argv) {
    const Services services;
    // The step plays hit sounds that this data-less run does not have; drop the store's notes.
    std::fflush(stderr);
    if (!std::freopen("/dev/null", "w", stderr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
