#pragma once
// Turns the window's events into per-frame button states of ten devices: joysticks 0-7, the
// keyboard (8) and the mouse (9). Fixed-size arrays only: nothing allocates per event.

#include "model/button.h"
#include "platform/math.h"
#include "platform/service_slot.h"

#include <SFML/Window/Event.hpp>

#include <string>

class InputInterpreter {
public:
    struct Controller {
        int lastButton = 0;
        bool pressedFlags[256] = {};
        bool heldFlags[256] = {};
        bool releasedFlags[256] = {};
    };

    Controller controllers[ControllerSlot::Total];
    int lastController = 0;
    Vector2 mousePosition;
    Vector2 mouseMovement;
    float mouseScroll = 0;
    // The first reading is where the pointer rests, not a move: a pointer left over a menu row
    // when the game opens must not take that row.
    bool mouseRead = false;

    // The window's events of this frame, Dear ImGui's widgets first.
    void pollEvents();
    // The same for a screen without Dear ImGui widgets: every event goes to the game.
    void pollGameEvents();
    void prepEvents();
    void processEvent(const sf::Event& event);

    bool pressed(int controller, int button) const;
    bool held(int controller, int button) const;
    bool released(int controller, int button) const;

    std::string controllerName(int controller) const;
    std::string buttonName(int controller, int button) const;
};

namespace g {
extern ServiceSlot<InputInterpreter> inputSlot;
extern InputInterpreter& input;
} // namespace g
