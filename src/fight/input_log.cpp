/*
 * Records a fighter's input each frame as run-length rows in a fixed ring, which newest and keys
 * read back for display.
 */
#include "fight/input_log.h"

namespace {
constexpr char Letters[] = {'A', 'B', 'C', 'D', 'P'};

uint8_t buttonsOf(Button::Flag input) {
    return static_cast<uint8_t>(input.A | input.B << 1 | input.C << 2 | input.D << 3 | input.Taunt << 4);
}
} // namespace

// Example: facing -1 while holding Left and Down gives forward 1 and up -1, so '5' + 1 - 3 = '3'.
char InputLog::direction(Button::Flag input, int facing) {
    // Opposite directions held together cancel out, as they do for the fighter.
    int forward = static_cast<int>(input.Right) - static_cast<int>(input.Left);
    if (facing < 0) forward = -forward;
    const int up = static_cast<int>(input.Up) - static_cast<int>(input.Down);
    // Keypad: 1 2 3 along the bottom row, 7 8 9 along the top.
    return static_cast<char>('5' + forward + 3 * up);
}

void InputLog::push(Button::Flag input, int facing) {
    const Entry now{direction(input, facing), buttonsOf(input), 1};
    if (count > 0) {
        Entry& last = entries[head];
        // A frame equal to the newest row only lengthens it, and the count stops at MaxFrames.
        if (last.direction == now.direction && last.buttons == now.buttons) {
            if (last.frames < MaxFrames) last.frames++;
            return;
        }
    }
    // Once all Rows are in use, this overwrites the oldest row.
    head = (head + 1) % Rows;
    entries[head] = now;
    if (count < Rows) count++;
}

const InputLog::Entry& InputLog::newest(int index) const {
    static const Entry none;
    // An index out of range yields a shared neutral row with zero frames.
    if (index < 0 || index >= count) return none;
    return entries[(head - index + Rows) % Rows];
}

std::string InputLog::keys(const Entry& entry) {
    std::string text(1, entry.direction);
    for (int b = 0; b < 5; b++)
        if (entry.buttons >> b & 1) text += Letters[b];
    return text;
}
