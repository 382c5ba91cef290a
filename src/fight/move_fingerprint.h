#pragma once
// A fingerprint of the move data a match's fighters resolve to in the store: every value a step
// reads from their animations. Two machines, or one machine before and after a move file was
// edited, play the same match from the same inputs only when their fingerprints are equal.

#include "fight/player.h"

#include <cstdint>
#include <span>

uint64_t moveFingerprint(std::span<const Player::Config> fighters);
