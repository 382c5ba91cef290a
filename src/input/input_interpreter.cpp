#include "input/input_interpreter.h"

#include "platform/imgui_sfml.h"
#include "services/render_instance.h"

#include <SFML/Window/Joystick.hpp>
#include <SFML/Window/Mouse.hpp>
#include <imgui.h>

#include <algorithm>
#include <iterator>

namespace {
constexpr int Slots = 10;
constexpr int Codes = 256;
constexpr int KeyboardSlot = ControllerSlot::Keyboard;
constexpr int MouseSlot = ControllerSlot::Mouse;
constexpr int FirstAxisCode = 32;
// A half-axis is down only strictly beyond this position (range -100 to +100).
constexpr float AxisThreshold = 50.f;

// Codes 101-107 are SFML's older alternative names; events never produce them.
constexpr const char* keysToString[108] = {
    "A",         "B",         "C",       "D",          "E",        "F",         "G",        "H",
    "I",         "J",         "K",       "L",          "M",        "N",         "O",        "P",
    "Q",         "R",         "S",       "T",          "U",        "V",         "W",        "X",
    "Y",         "Z",         "Num0",    "Num1",       "Num2",     "Num3",      "Num4",     "Num5",
    "Num6",      "Num7",      "Num8",    "Num9",       "Escape",   "LControl",  "LShift",   "LAlt",
    "LSystem",   "RControl",  "RShift",  "RAlt",       "RSystem",  "Menu",      "LBracket", "RBracket",
    "Semicolon", "Comma",     "Period",  "Apostrophe", "Slash",    "Backslash", "Grave",    "Equal",
    "Hyphen",    "Space",     "Enter",   "Backspace",  "Tab",      "PageUp",    "PageDown", "End",
    "Home",      "Insert",    "Delete",  "Add",        "Subtract", "Multiply",  "Divide",   "Left",
    "Right",     "Up",        "Down",    "Numpad0",    "Numpad1",  "Numpad2",   "Numpad3",  "Numpad4",
    "Numpad5",   "Numpad6",   "Numpad7", "Numpad8",    "Numpad9",  "F1",        "F2",       "F3",
    "F4",        "F5",        "F6",      "F7",         "F8",       "F9",        "F10",      "F11",
    "F12",       "F13",       "F14",     "F15",        "Pause",    "Tilde",     "Dash",     "BackSpace",
    "BackSlash", "SemiColon", "Return",  "Quote"};

bool inBounds(int controller, int button) {
    return controller >= 0 && controller < Slots && button >= 0 && button < Codes;
}

// ImGui samples its capture wishes once per frame; without a context nothing is captured.
bool imguiCapturesInput() {
    if (!ImGui::GetCurrentContext()) return false;
    const ImGuiIO& io = ImGui::GetIO();
    return io.WantCaptureMouse || io.WantCaptureKeyboard;
}

// Both halves are re-evaluated on every move, so one event can release one half and press the other.
// A stick sends many moves per frame; edges gather over the frame like key edges do, so that a
// press is not wiped out by the next move further in the same direction.
void moveAxis(InputInterpreter& input, const sf::Event::JoystickMoveEvent& move) {
    if (move.joystickId >= ControllerSlot::Joysticks) return;
    const int slot = static_cast<int>(move.joystickId);
    const int positive = FirstAxisCode + 2 * static_cast<int>(move.axis);
    const bool active[2] = {move.position > AxisThreshold, move.position < -AxisThreshold};
    InputInterpreter::Controller& controller = input.controllers[slot];
    for (int half = 0; half < 2; ++half) {
        const int code = positive + half;
        if (code < 0 || code >= Codes) continue;
        const bool pressedNow = active[half] && !controller.heldFlags[code];
        controller.releasedFlags[code] |= !active[half] && controller.heldFlags[code];
        controller.pressedFlags[code] |= pressedNow;
        controller.heldFlags[code] = active[half];
        if (pressedNow) {
            controller.lastButton = code;
            input.lastController = slot;
        }
    }
}
} // namespace

void InputInterpreter::pollEvents() {
    prepEvents();
    sf::Event event;
    while (g::video.pollEvent(event)) {
        ImGui::SFML::ProcessEvent(event);
        if (!imguiCapturesInput()) processEvent(event);
    }
}

void InputInterpreter::pollGameEvents() {
    prepEvents();
    sf::Event event;
    while (g::video.pollEvent(event))
        processEvent(event);
}

void InputInterpreter::prepEvents() {
    for (Controller& controller : controllers) {
        std::fill(std::begin(controller.pressedFlags), std::end(controller.pressedFlags), false);
        std::fill(std::begin(controller.releasedFlags), std::end(controller.releasedFlags), false);
    }
    mouseScroll = 0;
    const sf::Vector2i pointer = sf::Mouse::getPosition(g::video);
    const Vector2 position(static_cast<float>(pointer.x), static_cast<float>(pointer.y));
    mouseMovement = position - mousePosition;
    mousePosition = position;
}

void InputInterpreter::processEvent(const sf::Event& event) {
    auto press = [this](int slot, int code, bool remember) {
        if (!inBounds(slot, code)) return;
        controllers[slot].pressedFlags[code] = true;
        controllers[slot].heldFlags[code] = true;
        if (remember) {
            controllers[slot].lastButton = code;
            lastController = slot;
        }
    };
    auto release = [this](int slot, int code) {
        if (!inBounds(slot, code)) return;
        controllers[slot].releasedFlags[code] = true;
        controllers[slot].heldFlags[code] = false;
    };

    switch (event.type) {
    case sf::Event::Closed:
        g::video.close();
        break;
    case sf::Event::KeyPressed:
        press(KeyboardSlot, event.key.code, true);
        break;
    case sf::Event::KeyReleased:
        release(KeyboardSlot, event.key.code);
        break;
    case sf::Event::MouseButtonPressed:
        press(MouseSlot, event.mouseButton.button, false);
        break;
    case sf::Event::MouseButtonReleased:
        release(MouseSlot, event.mouseButton.button);
        break;
    case sf::Event::MouseWheelScrolled:
        mouseScroll = event.mouseWheelScroll.delta;
        break;
    case sf::Event::JoystickButtonPressed:
        if (event.joystickButton.joystickId < ControllerSlot::Joysticks)
            press(static_cast<int>(event.joystickButton.joystickId),
                  static_cast<int>(event.joystickButton.button), true);
        break;
    case sf::Event::JoystickButtonReleased:
        if (event.joystickButton.joystickId < ControllerSlot::Joysticks)
            release(static_cast<int>(event.joystickButton.joystickId),
                    static_cast<int>(event.joystickButton.button));
        break;
    case sf::Event::JoystickMoved:
        moveAxis(*this, event.joystickMove);
        break;
    default:
        break;
    }
}

bool InputInterpreter::pressed(int controller, int button) const {
    return inBounds(controller, button) && controllers[controller].pressedFlags[button];
}

bool InputInterpreter::held(int controller, int button) const {
    return inBounds(controller, button) && controllers[controller].heldFlags[button];
}

bool InputInterpreter::released(int controller, int button) const {
    return inBounds(controller, button) && controllers[controller].releasedFlags[button];
}

std::string InputInterpreter::controllerName(int controller) const {
    if (controller == KeyboardSlot) return "Keyboard";
    if (controller == MouseSlot) return "Mouse";
    if (controller < 0 || controller > 7) return "<No Controller Detected>";
    return sf::Joystick::getIdentification(static_cast<unsigned>(controller)).name.toAnsiString();
}

std::string InputInterpreter::buttonName(int controller, int button) const {
    if (controller == KeyboardSlot) {
        // Only a hand-edited bindings file can hold a code past the table.
        if (button < 0 || button >= static_cast<int>(std::size(keysToString))) return "<Invalid Button>";
        return keysToString[button];
    }
    if (controller == MouseSlot) return "mb" + std::to_string(button);
    if (controller < 0 || controller > MouseSlot) return "<Invalid Button>";
    if (button >= 0 && button < FirstAxisCode) return "B" + std::to_string(button);
    // Wide arithmetic: a hand-edited file may hold any 32-bit code.
    return "Axis" + std::to_string((int64_t{button} - FirstAxisCode) / 2) + (button % 2 == 0 ? "+" : "-");
}

namespace g {
ServiceSlot<InputInterpreter> inputSlot;
InputInterpreter& input = inputSlot.object();
} // namespace g
