#pragma once
// Training mode's menu, opened over the still match with Escape (or taunt + D on the pad): the
// overlays switched on and off, the dummy's settings, recording and playback, the position
// reset, and leaving. Up/Down pick a row, Left/Right change its value, B changes it or carries
// it out, D or Escape closes the menu; the pointer picks a row, and a click on its left or right
// part steps the value back or forth, in its middle acts like B.

#include "platform/math.h"

#include <SFML/System/Vector2.hpp>

#include <string>
#include <vector>

class OverlayCanvas;
class TrainingSession;

class TrainingMenu {
public:
    enum Row : int {
        Boxes,
        Inputs,
        Meter,
        Combo,
        MoveData,
        Stance,
        Guard,
        Reaction,
        Control,
        Level,
        Slot,
        PlaybackMode,
        Record,
        Play,
        Reset,
        Resume,
        Leave,
        Rows
    };
    enum class Result { Open, Closed, Leave };

    int selection = Resume;
    int resetChoice = 0;
    // What the last change did, for the screen to show once the menu closes.
    std::string message;

    // Reads this frame's input from `seat` and the mouse and applies it to the session.
    Result update(TrainingSession& session, int seat);
    // Draws the menu through `canvas` onto the window.
    void draw(const TrainingSession& session, OverlayCanvas& canvas) const;

    // The row's label and its current value ("" for an action row).
    static const char* label(int row);
    std::string value(const TrainingSession& session, int row) const;
    // Steps the row's value by `step` (-1 or 1), or carries out an action row.
    Result change(TrainingSession& session, int row, int step);

    // The dummy's reactions in menu order: nothing, each custom move it can be made to do (by
    // its slot), then the recording.
    static std::vector<int> reactionChoices(const TrainingSession& session);

    static Rectangle rowArea(int row, sf::Vector2u window);
};
