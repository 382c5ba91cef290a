#pragma once
// The computer opponent's own dice: a small generator held by each opponent and seeded by the
// match, so a fight against the computer replays from its seed and no other random source.

#include <cstdint>

class CpuRandom {
public:
    explicit CpuRandom(uint64_t seed = 0) : state(seed) {}

    // splitmix64: every seed, zero included, gives a full-period sequence.
    uint64_t next() {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // An integer in [0, bound), 0 for a bound of 0 or less.
    int below(int bound) {
        if (bound <= 0) return 0;
        return static_cast<int>(next() % static_cast<uint64_t>(bound));
    }
    // True with the given chance in percent.
    bool percent(int chance) { return below(100) < chance; }

private:
    uint64_t state;
};
