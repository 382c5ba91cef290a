#pragma once
// Driving the widgets frame by frame in tests: seat 0 bound to known keyboard keys, frames
// advanced without polling the window, and real key and mouse events fed to the interpreter.

#include "app/globals.h"
#include "input/button.h"

#include <SFML/Window/Event.hpp>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace widget_test {
constexpr int Keyboard = 8;
// Seat 0's keys by logical button: W S A D for the directions, U J I O for A B C D, Space taunts.
constexpr sf::Keyboard::Key Keys[Button::Total] = {sf::Keyboard::W, sf::Keyboard::S, sf::Keyboard::A,
                                                   sf::Keyboard::D, sf::Keyboard::U, sf::Keyboard::J,
                                                   sf::Keyboard::I, sf::Keyboard::O, sf::Keyboard::Space};

inline Button::Config seatBindings() {
    Button::Config config;
    config.index = Keyboard;
    for (int b = 0; b < Button::Total; b++)
        config.button[b] = Keys[b];
    return config;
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

inline void keyEvent(sf::Event::EventType type, sf::Keyboard::Key key) {
    sf::Event event;
    event.type = type;
    event.key = {};
    event.key.code = key;
    g::input.processEvent(event);
}

inline void press(std::initializer_list<int> buttons) {
    for (int b : buttons)
        keyEvent(sf::Event::KeyPressed, Keys[b]);
}
inline void release(std::initializer_list<int> buttons) {
    for (int b : buttons)
        keyEvent(sf::Event::KeyReleased, Keys[b]);
}

inline void mouseButton(sf::Event::EventType type, int button) {
    sf::Event event;
    event.type = type;
    event.mouseButton = {};
    event.mouseButton.button = static_cast<sf::Mouse::Button>(button);
    g::input.processEvent(event);
}
} // namespace widget_test
