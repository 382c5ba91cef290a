// The match step as the rollback session drives it: fighters attacking each other from a
// fixed script, one step with 2 and with 4 fighters, a snapshot save and load with its checksum,
// and a rollback of 8 steps. The fighters are the small moveset made up for the tests (second
// argument 0) or the shipped fighters with their real moves from the assembled data set in
// runtime/ (second argument 1). Every step also counts heap allocations, which must stay at
// zero mid-fight.

#include "app/services.h"
#include "fight/game_state.h"
#include "services/save.h"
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

using bench::shippedFighters;

Button::Flag scripted(int step, int slot) {
    // Walk in, attack, back off, crouch and jump, held for a few steps each.
    static const char* const choices[] = {"f", "fA", "A", "", "d", "b", "fA", "uf", "A", "dA"};
    uint32_t h = static_cast<uint32_t>(step / 4) * 2654435761u ^ static_cast<uint32_t>(slot + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const bool right = slot < 2; // team 0 starts on the left
    Button::Flag flag;
    for (const char* c = choices[h % (sizeof choices / sizeof *choices)]; *c; c++) {
        switch (*c) {
        case 'f':
            (right ? flag.Right : flag.Left) = 1;
            break;
        case 'b':
            (right ? flag.Left : flag.Right) = 1;
            break;
        case 'u':
            flag.Up = 1;
            break;
        case 'd':
            flag.Down = 1;
            break;
        case 'A':
            flag.A = 1;
            break;
        default:
            break;
        }
    }
    return flag;
}

// A match in the middle of a fight: past the intro, the fighters in play within reach, a
// second of scripted steps in.
struct MidFight {
    Game game;
    Game::SaveState start;
    int step = 0;

    MidFight(int count, bool shipped) {
        const std::vector<Player::Config> configs =
            shipped ? shippedFighters() : std::vector<Player::Config>{sim::registerMoveset()};
        for (int i = 0; i < count; i++)
            game.players[i].setConfig(configs[i % configs.size()]);
        game.init(count, 3, 99);
        while (game.state.timer > 99 * 60)
            game.advanceFrame();
        // The fighters in play face each other within reach.
        game.players[0].state.position.x = -15;
        game.players[count == 4 ? 2 : 1].state.position.x = 15;
        for (int i = 0; i < 60; i++)
            advance();
        start = game.saveState();
        step = 0;
    }

    void advance() {
        for (int i = 0; i < game.playerCount; i++)
            game.players[i].input = scripted(step, i);
        game.advanceFrame();
        step++;
    }
};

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
    fight.game.loadState(fight.start);
    fight.step = 0;
    return before - after;
}

void BM_Step(benchmark::State& state) {
    MidFight fight(static_cast<int>(state.range(0)), state.range(1) != 0);
    state.counters["damage/cycle"] = damageOverCycle(fight);
    uint64_t allocated = 0;
    for (auto _ : state) {
        const uint64_t before = allocations.load(std::memory_order_relaxed);
        fight.advance();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        if (fight.step == Cycle) {
            // Back to the same mid-fight moment, so every cycle measures the same fight.
            state.PauseTiming();
            fight.game.loadState(fight.start);
            fight.step = 0;
            state.ResumeTiming();
        }
    }
    state.counters["allocs/step"] = benchmark::Counter(static_cast<double>(allocated) / state.iterations());
    state.counters["SaveState bytes"] = sizeof(Game::SaveState);
}
BENCHMARK(BM_Step)->Args({2, 0})->Args({4, 0})->Args({2, 1})->Args({4, 1});

void BM_SaveLoad(benchmark::State& state) {
    MidFight fight(4, false);
    for (auto _ : state) {
        Game::SaveState snapshot = fight.game.saveState();
        benchmark::DoNotOptimize(snapshot);
        fight.game.loadState(snapshot);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SaveLoad);

void BM_SnapshotChecksum(benchmark::State& state) {
    MidFight fight(4, false);
    const Game::SaveState snapshot = fight.game.saveState();
    for (auto _ : state)
        benchmark::DoNotOptimize(snapshotChecksum(snapshot));
    state.counters["bytes"] = sizeof snapshot;
}
BENCHMARK(BM_SnapshotChecksum);

void BM_Rollback8(benchmark::State& state) {
    MidFight fight(4, state.range(0) != 0);
    std::vector<Game::SaveState> saved(8);
    for (auto _ : state) {
        fight.game.loadState(fight.start);
        fight.step = 0;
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
