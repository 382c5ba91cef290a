#pragma once
// The one way tests press keys and buttons: real window events handed to the input interpreter,
// as the window's event pump would. Seat 0 plays on the game's own default keys.

#include "input/input_interpreter.h"
#include "model/button.h"

#include <SFML/Window/Event.hpp>

#include <initializer_list>

namespace key_events {
// Seat 0's key of each logical button, as the game binds it by default.
inline sf::Keyboard::Key seatKey(int button) {
    return static_cast<sf::Keyboard::Key>(Button::defaultConfig(0).button[button]);
}

inline void keyEvent(sf::Event::EventType type, sf::Keyboard::Key key) {
    sf::Event event{};
    event.type = type;
    event.key.code = key;
    g::input.processEvent(event);
}

// Each key pressed and released within the frame.
inline void tap(std::initializer_list<sf::Keyboard::Key> keys) {
    for (const sf::Keyboard::Key key : keys) {
        keyEvent(sf::Event::KeyPressed, key);
        keyEvent(sf::Event::KeyReleased, key);
    }
}

inline void mouseButton(sf::Event::EventType type, int button) {
    sf::Event event{};
    event.type = type;
    event.mouseButton.button = static_cast<sf::Mouse::Button>(button);
    g::input.processEvent(event);
}

inline void click() {
    mouseButton(sf::Event::MouseButtonPressed, sf::Mouse::Left);
    mouseButton(sf::Event::MouseButtonReleased, sf::Mouse::Left);
}
} // namespace key_events
