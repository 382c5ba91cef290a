#pragma once
// Turns a move's input motion (236A, 623C, A+B, 2B...) into the frames a player would hold to
// type it: each direction held a couple of frames, the buttons on the first frame of the last
// direction, a neutral frame where a direction must be pressed again to count. Directions are
// relative to the fighter's facing, so the same keys serve either side of the screen.

#include "model/button.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct CpuKey {
    int8_t forward = 0;  // +1 towards the way the fighter faces, -1 away
    int8_t up = 0;       // +1 up, -1 down
    uint8_t buttons = 0; // bit 0 A, 1 B, 2 C, 3 D, 4 Taunt

    bool sameDirection(const CpuKey& other) const { return forward == other.forward && up == other.up; }
    // The frame's flag for a fighter facing `facing` (1 or -1).
    Button::Flag toFlag(int facing) const;
};

class MotionTypist {
public:
    // Frames per direction: two frames, about 33 ms, is a quick but human quarter circle.
    static constexpr int Pace = 2;

    // The frames that type `motion`, starting while `held` is held. With `crouched`, down is held
    // throughout where the motion names no direction (a crouching normal). Empty for a motion
    // that holds a character the motion notation does not have.
    static std::vector<CpuKey> type(std::string_view motion, CpuKey held, bool crouched, int pace = Pace);
};
