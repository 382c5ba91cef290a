#pragma once
// The pause overlay of a local match: Escape opens it over the frozen match, and any seat of the
// match (or the mouse) resumes play or leaves the match. It lives beside the match, never in
// its snapshot, so pausing changes nothing the match computes.

#include "platform/math.h"

#include <SFML/System/Vector2.hpp>

class PauseOverlay {
public:
    enum Row { Resume = 0, Leave = 1, Rows = 2 };
    enum class Choice { Open, Resume, Leave };

    int selection = Resume;
    // The heading; an online match runs on under the overlay, so it is no pause there.
    const char* title = "Paused";

    // Reads this frame's input: Up and Down move, B chooses, D or Escape resume; the pointer
    // highlights a row and a left click chooses it.
    Choice update(int seats);
    // Dims the window and shows the two rows, with the keys of the first `seats` seats below.
    void draw(int seats) const;

    // Where row r is drawn in a window of the given size.
    static Rectangle rowArea(int row, sf::Vector2u window);
};
