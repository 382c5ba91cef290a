#pragma once
// Training mode's combo counter for one attacker: the hits and damage of the current (or last)
// combo it landed on its opponent, and the damage of the last hit. A hit that lands while the
// opponent is still stunned by the one before continues the combo; any other starts a new one.

#include "fight/player.h"

#include <cstdint>

class ComboCounter {
public:
    int32_t hits = 0;
    int32_t damage = 0;
    int32_t lastHit = 0;

    // Reads the opponent as it was before a step (health, and whether it was stunned) against
    // its health after the step.
    void update(int32_t healthBefore, bool stunnedBefore, int32_t healthAfter);
    void clear() { *this = ComboCounter(); }
};
