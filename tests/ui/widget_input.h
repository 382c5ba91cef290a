#pragma once
// Driving the widgets frame by frame in tests: seat 0 bound to known keyboard keys, frames
// advanced without polling the window, and real key and mouse events fed to the interpreter.

#include "input/input_interpreter.h"
#include "model/button.h"
#include "support/key_events.h"

#include <SFML/Window/Event.hpp>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace widget_test {
constexpr int Keyboard = ControllerSlot::Keyboard;
using key_events::keyEvent;
using key_events::mouseButton;

// Seat 0's own default bindings.
inline Button::Config seatBindings() {
    return Button::defaultConfig(0);
}

// A new frame: this frame's edges cleared, held buttons kept, the pointer where it was.
inline void nextFrame() {
    for (InputInterpreter::Controller& controller : g::input.controllers) {
        std::fill(std::begin(controller.pressedFlags), std::end(controller.pressedFlags), false);
        std::fill(std::begin(controller.releasedFlags), std::end(controller.releasedFlags), false);
    }
}

// Releases everything and forgets the last press.
inline void resetInput() {
    g::input = InputInterpreter();
    g::input.mousePosition = {-1000, -1000};
}

inline void press(std::initializer_list<int> buttons) {
    for (int b : buttons)
        keyEvent(sf::Event::KeyPressed, key_events::seatKey(b));
}
inline void release(std::initializer_list<int> buttons) {
    for (int b : buttons)
        keyEvent(sf::Event::KeyReleased, key_events::seatKey(b));
}
} // namespace widget_test
