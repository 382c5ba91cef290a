#pragma once
// "How to play" from the main menu: every seat's keys as they are bound now, how to build and test
// a fighter, tagging in a four-player match and the rematch vote. Seat 0 scrolls and leaves.

#include <string>
#include <vector>

class HowToPlay {
public:
    // Runs the screen until the player leaves it or the window closes.
    static void run();

    struct Line {
        std::string text;
        bool heading = false;
    };
    // The page, built from the bindings of this moment.
    static std::vector<Line> page();
    // The keys of one seat: "Player 1 (Keyboard): move W S A D ...", or how to give it a device.
    static std::string seatLine(int seat);

    enum class Step { Stay, Leave };
    // One frame between clear and display: Up and Down scroll, B, D or Escape leave.
    Step frame();

    int scroll = 0; // the first wrapped line shown
};
