#pragma once
// The input display of training mode: a fighter's last inputs, each a direction in keypad
// notation from the fighter's facing (6 forward, 5 neutral) with the buttons pressed, and the
// number of frames it was held. A fixed ring: logging a frame never allocates.

#include "model/button.h"

#include <array>
#include <cstdint>
#include <string>

class InputLog {
public:
    static constexpr int Rows = 20;
    // Frame counts stop here; the row still shows the input.
    static constexpr int32_t MaxFrames = 999;

    struct Entry {
        char direction = '5';
        uint8_t buttons = 0; // bit 0 A, 1 B, 2 C, 3 D, 4 taunt
        int32_t frames = 0;
        bool operator==(const Entry&) const = default;
    };

    // Logs one frame of input of a fighter facing `facing` (1 or -1).
    void push(Button::Flag input, int facing);
    void clear() { count = 0; }

    int size() const { return count; }
    // Entry 0 is the newest.
    const Entry& newest(int index) const;

    // The text of an entry in the "fight" font: the arrow digit and the button letters
    // (A, B, C, D and P for taunt), such as "6A" or "5".
    static std::string keys(const Entry& entry);
    // The keypad digit of a flag's directions seen from `facing`.
    static char direction(Button::Flag input, int facing);

private:
    std::array<Entry, Rows> entries{};
    int head = 0; // index of the newest entry
    int count = 0;
};
