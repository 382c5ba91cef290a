#pragma once
// A match between players at this machine: seat i plays fighter i.

#include "fight/player.h"

#include <cstdint>
#include <vector>

namespace LocalGame {
// A seat the computer plays: level 1-8 and the seed of its choices; level 0 is a player.
struct CpuSeat {
    int level = 0;
    uint64_t seed = 0;
};

// True when the players ended the match at the rematch vote, false when the window closed.
// `cpus[i]`, when given with a level, hands seat i to the computer.
bool run(std::vector<Player::Config> configs, std::vector<CpuSeat> cpus = {});
} // namespace LocalGame
