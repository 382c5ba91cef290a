#pragma once
// The video settings screen: resolution, display mode and v-sync, edited on the screen and put
// into effect by Apply, which hands them to the store, writes save/video.json and re-creates the
// window. Until then the store keeps what is in effect, so leaving drops the edits and the screen
// opens on the settings in effect.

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
    // The settings being edited, taken from the store when the screen opens.
    int32_t width = 0;
    int32_t height = 0;
    int32_t displayMode = 0;
    bool vsync = true;
    Button::Config bindings;          // seat 0's, read once when the screen opens
    std::vector<sf::VideoMode> modes; // the display's full-screen modes, best first
    std::string notice;               // why the last Apply was not saved, shown under the table

private:
    // Under the table: the settings in effect, and whether the rows differ from them.
    void drawInEffect(float windowWidth) const;
};
