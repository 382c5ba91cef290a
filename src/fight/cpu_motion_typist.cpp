/*
 * Parses motion notation into groups, then expands each group into per-frame CpuKeys. Numpad
 * digits give a direction and letters give button bits. A direction is held for `pace` frames, or
 * for one frame when it carries buttons; buttons alone take one frame.
 */
#include "fight/cpu_motion_typist.h"

namespace {
int buttonBit(char c) {
    switch (c) {
    case 'A':
        return 1 << 0;
    case 'B':
        return 1 << 1;
    case 'C':
        return 1 << 2;
    case 'D':
        return 1 << 3;
    case 'P':
        return 1 << 4;
    default:
        return 0;
    }
}

struct Group {
    bool hasDirection = false;
    CpuKey key;
};
} // namespace

Button::Flag CpuKey::toFlag(int facing) const {
    Button::Flag flag;
    const int x = forward * (facing < 0 ? -1 : 1);
    flag.Right = x > 0 ? 1 : 0;
    flag.Left = x < 0 ? 1 : 0;
    flag.Up = up > 0 ? 1 : 0;
    flag.Down = up < 0 ? 1 : 0;
    flag.A = buttons & 1;
    flag.B = (buttons >> 1) & 1;
    flag.C = (buttons >> 2) & 1;
    flag.D = (buttons >> 3) & 1;
    flag.Taunt = (buttons >> 4) & 1;
    return flag;
}

std::vector<CpuKey> MotionTypist::type(std::string_view motion, CpuKey held, bool crouched, int pace) {
    // Groups: a direction with the buttons pressed on it, or buttons alone; "+" joins buttons
    // onto the same frame.
    std::vector<Group> groups;
    bool join = false;
    for (const char c : motion) {
        if (c >= '1' && c <= '9') {
            Group g;
            g.hasDirection = true;
            // Numpad layout: '1' gives d=0, forward -1, up -1; '6' gives d=5, forward +1, up 0;
            // '8' gives d=7, forward 0, up +1.
            const int d = c - '1';
            g.key.forward = static_cast<int8_t>(d % 3 - 1);
            g.key.up = static_cast<int8_t>(d / 3 - 1);
            groups.push_back(g);
            join = false;
        } else if (c == '+') {
            join = true;
        } else if (const int bit = buttonBit(c)) {
            // A button lands on the last group after '+', or when that group has no buttons yet
            // (the A of 236A rides the 6); "AB" instead gives two separate frames.
            const bool onLast = !groups.empty() && (join || groups.back().key.buttons == 0);
            if (!onLast) groups.push_back(Group{});
            groups.back().key.buttons = static_cast<uint8_t>(groups.back().key.buttons | bit);
            join = false;
        } else {
            // Any other character, spaces included, makes the whole motion untypeable.
            return {};
        }
    }
    if (groups.empty()) return {};

    std::vector<CpuKey> frames;
    CpuKey current = held;
    current.buttons = 0;
    CpuKey rest; // the direction held where the motion names none
    if (crouched) rest.up = -1;
    // A crouching button-only motion first holds down for `pace` frames, unless `held` already
    // holds that direction.
    if (crouched && !groups.front().hasDirection && !current.sameDirection(rest)) {
        for (int f = 0; f < pace; f++)
            frames.push_back(rest);
        current = rest;
    }
    for (const Group& g : groups) {
        CpuKey key = g.hasDirection ? g.key : current;
        key.buttons = g.key.buttons;
        if (g.hasDirection) {
            // The buffer writes a direction only when it changes: press it again from neutral.
            if (key.sameDirection(current) && !(key.forward == 0 && key.up == 0)) {
                CpuKey neutral;
                frames.push_back(neutral);
            }
            // With buttons the direction shows for one frame only; e.g. 236A at pace 2 gives 2, 2,
            // 3, 3, 6A.
            const int hold = key.buttons ? 1 : pace;
            for (int f = 0; f < hold; f++) {
                CpuKey k = key;
                if (f > 0) k.buttons = 0;
                frames.push_back(k);
            }
        } else {
            // Buttons alone are pressed for one frame on the direction already held.
            frames.push_back(key);
        }
        current = key;
    }
    return frames;
}
