#pragma once
// Drives the screens frame by frame in a test: one frame's worth of key presses and clicks goes
// straight into the input interpreter, the pointer waits outside the window unless a test puts
// it somewhere, and the screen's own step runs between clear and display like in its loop.

#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/key_events.h"

#include <SFML/Window/Event.hpp>

#include <initializer_list>

namespace screen_input {

// Opens the game window (once per process) or re-creates it at 640 x 480 in a window.
inline void openWindow() {
    static bool bound = false;
    g::save.width = 640;
    g::save.height = 480;
    g::save.displayMode = 0;
    g::save.vsync = false;
    if (!bound) {
        g::video.init("Screen test");
        bound = true;
    } else {
        g::video.reload();
    }
}

// Starts a frame in which each key is tapped (pressed and released within the frame). The pointer
// counts as moved when it is somewhere else than in the frame before, as the window would report.
inline void startFrame(std::initializer_list<sf::Keyboard::Key> keys = {}, Vector2 pointer = {-100, -100},
                       bool click = false) {
    const Vector2 before = g::input.mousePosition;
    g::input.prepEvents();
    g::input.mousePosition = pointer;
    g::input.mouseMovement = pointer - before;
    key_events::tap(keys);
    if (click) key_events::click();
}

// One whole frame of a screen whose step is `step`; returns what the step returned.
template <class Step>
auto runFrame(Step step, std::initializer_list<sf::Keyboard::Key> keys = {}, Vector2 pointer = {-100, -100},
              bool click = false) {
    startFrame(keys, pointer, click);
    g::video.clear();
    auto result = step();
    g::video.display();
    return result;
}

} // namespace screen_input
