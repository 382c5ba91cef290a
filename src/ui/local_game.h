#pragma once
// A match between players at this machine: seat i plays fighter i.

#include "fight/player.h"

#include <vector>

namespace LocalGame {
// True when the players ended the match at the rematch vote, false when the window closed.
bool run(std::vector<Player::Config> configs);
} // namespace LocalGame
