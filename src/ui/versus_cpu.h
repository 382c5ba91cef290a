#pragma once
// "Versus CPU": one player against the computer. The character select shows the player's creator
// in the left column and the computer's column on the right; the match follows.

#include "fight/player.h"
#include "ui/cpu_column.h"
#include "ui/creator.h"

#include <cstdint>

class VersusCpuSelect {
public:
    enum class Step { Waiting, Cancelled, AllReady };

    VersusCpuSelect();
    // One frame: the player's creator, then the computer's column, which seat 0's keys drive once
    // the player's fighter is confirmed.
    Step frame();

    Creator human;
    CpuColumn cpu;

private:
    Creator rightColumn; // lays the computer's column out where a second player's would be
};

namespace VersusCpu {
// The select, then the match against the computer; returns when either is left. `seed` draws a
// random fighter and seeds the computer.
void run(uint64_t seed);
} // namespace VersusCpu
