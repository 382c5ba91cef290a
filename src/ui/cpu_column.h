#pragma once
// The computer's column of the character select: its fighter (a saved slot or "random") and its
// level. Seat 0 drives it once its own fighter is confirmed: Left/Right step the fighter, Up/Down
// the level, B confirms. The mouse works on it at any time: a click on the left or right part of
// the fighter or level row steps it, a click on "Confirm" confirms.

#include "fight/player.h"
#include "platform/math.h"

#include <cstdint>
#include <string>

class CpuColumn {
public:
    static constexpr int Random = -1;

    int slot = Random;
    int level = 4;
    bool ready = false;
    int seat = 0; // whose keys drive the column
    const char* title = "Computer"; // the column's heading; training's dummy shares the column
    Rectangle area;

    // One frame: reads seat 0's keys when `keysActive`, the mouse always, and draws the column.
    void update(bool keysActive);

    // The rows the mouse acts on, inside `area`.
    Rectangle fighterRow() const;
    Rectangle levelRow() const;
    Rectangle confirmRow() const;

    // The slot the computer plays: the chosen one, or for "random" one of the saved fighters
    // drawn from `seed` (slot 0 when none is saved).
    int resolvedSlot(uint64_t seed) const;
    // What the level changes, one short line.
    static std::string levelText(int level);

    // A row that hands a seat to the computer: "off" (0) or a level, stepped by clicks on its left
    // or right part. Draws the row and returns the level after this frame's click.
    static int levelStrip(Rectangle row, int level);

private:
    void stepSlot(int step);
    void stepLevel(int step);
};
