#pragma once
// The message line of a column: what the last action did ("Saved") or why it was refused
// ("not saved: ...", "Cannot confirm: ..."), shown for a few seconds over the column. Refusals
// and failures also go to standard error, from the caller, which knows the context.

#include "platform/math.h"

#include <string>
#include <vector>

struct Toast {
    enum Tone { Done, Warning, Failed };
    // Three seconds at 60 frames a second; a warning is read twice as long.
    static constexpr int Frames = 180;

    std::string text;
    Tone tone = Done;
    int framesLeft = 0;
    // The text cut into lines for the rectangle it was last drawn in (fitting text is slow).
    std::vector<std::string> lines;
    Rectangle linesFor;

    void show(std::string message, Tone how);
    bool visible() const { return framesLeft > 0 && !text.empty(); }
    // Draws the line in `rect` (a dark band, the text fitted in the tone's colour) and counts
    // one frame down.
    void draw(Rectangle rect);
};
