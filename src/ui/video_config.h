#pragma once
// The video settings screen: resolution, display mode and v-sync, edited in the store and put
// into effect by Apply, which writes save/video.json and re-creates the window.

#include "model/button.h"
#include "platform/math.h"

#include <SFML/Window/VideoMode.hpp>

#include <cstdint>
#include <string>
#include <vector>

class VideoConfig {
public:
    // Runs the screen until the player leaves it or the window closes.
    static void run();

    // Steps through the display's full-screen modes (best first): Right towards the best, Left
    // away from it, wrapping at both ends. A size not in the list snaps to the best mode; an
    // empty list keeps the size as it is.
    static void stepResolution(const std::vector<sf::VideoMode>& modes, bool left, bool right, int32_t& width,
                               int32_t& height);
    // Window, Fullscreen, Borderless, wrapping both ways.
    static int32_t stepDisplayMode(int32_t mode, bool left, bool right);

    enum class Step { Stay, Leave };

    explicit VideoConfig(std::vector<sf::VideoMode> modes);
    // One frame between clear and display: the table, the player's choice and the row edits.
    Step frame();

    int selection = 0;
    Button::Config bindings;          // seat 0's, read once when the screen opens
    std::vector<sf::VideoMode> modes; // the display's full-screen modes, best first
    std::string notice;               // why the last Apply was not saved, shown under the table
};
