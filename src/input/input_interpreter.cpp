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
constexpr int FirstAxisCode = PadCode::FirstAxis;
// What an unset binding shows.
const char* const Unset = "—";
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

// One code's edges for a new down state, gathered over the frame like key edges.
bool setHeld(InputInterpreter::Controller& controller, int code, bool down) {
    const bool pressedNow = down && !controller.heldFlags[code];
    controller.releasedFlags[code] |= !down && controller.heldFlags[code];
    controller.pressedFlags[code] |= pressedNow;
    controller.heldFlags[code] = down;
    return pressedNow;
}

// The stick-or-hat directions follow their two sources. They are never the last press: a wait for
// a binding takes the axis itself.
void mergeDirections(InputInterpreter::Controller& controller) {
    constexpr int Stick = FirstAxisCode + 2 * sf::Joystick::X;
    constexpr int Hat = FirstAxisCode + 2 * sf::Joystick::PovX;
    // By direction up, down, left, right: the stick's and the hat's half-axes. Both read "up" as
    // negative on this platform, like the stick's Y.
    constexpr int Sources[4][2] = {
        {Stick + 3, Hat + 3}, {Stick + 2, Hat + 2}, {Stick + 1, Hat + 1}, {Stick, Hat}};
    for (int d = 0; d < 4; d++) {
        const bool down = controller.heldFlags[Sources[d][0]] || controller.heldFlags[Sources[d][1]];
        setHeld(controller, PadCode::StickOrHatUp + d, down);
    }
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
        if (setHeld(controller, code, active[half])) {
            controller.lastButton = code;
            input.lastController = slot;
        }
    }
    mergeDirections(controller);
}

// "Stick Up", "Hat Left", "Axis Z+": a joystick's half-axis by the direction it reads as.
std::string axisName(int code) {
    static const char* const Axes[PadCode::Axes] = {"X", "Y", "Z", "R", "U", "V", "PovX", "PovY"};
    const int axis = (code - FirstAxisCode) / 2;
    const bool negative = (code - FirstAxisCode) % 2 == 1;
    if (axis == sf::Joystick::X || axis == sf::Joystick::PovX)
        return std::string(axis == sf::Joystick::X ? "Stick " : "Hat ") + (negative ? "Left" : "Right");
    if (axis == sf::Joystick::Y || axis == sf::Joystick::PovY)
        return std::string(axis == sf::Joystick::Y ? "Stick " : "Hat ") + (negative ? "Up" : "Down");
    return std::string("Axis ") + Axes[axis] + (negative ? "-" : "+");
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
    mouseMovement = mouseRead ? position - mousePosition : Vector2();
    mousePosition = position;
    mouseRead = true;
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
    if (controller < 0 || controller >= ControllerSlot::Joysticks) return Unset;
    const auto id = static_cast<unsigned>(controller);
    const std::string number = "Pad " + std::to_string(controller + 1);
    if (!sf::Joystick::isConnected(id)) return number + " (not connected)";
    const std::string name = sf::Joystick::getIdentification(id).name.toAnsiString();
    return name.empty() ? number : number + ": " + name;
}

std::string InputInterpreter::buttonName(int controller, int button) const {
    if (controller == KeyboardSlot) {
        // Only a hand-edited bindings file can hold a code past the table.
        if (button < 0 || button >= static_cast<int>(std::size(keysToString))) return Unset;
        return keysToString[button];
    }
    if (controller == MouseSlot)
        return button >= 0 && button < Codes ? "Mouse " + std::to_string(button) : Unset;
    if (controller < 0 || controller >= ControllerSlot::Joysticks || button < 0 || button >= PadCode::End)
        return Unset;
    if (button >= FirstAxisCode) {
        if (button < PadCode::StickOrHatUp) return axisName(button);
        static const char* const Merged[4] = {"Stick/Hat Up", "Stick/Hat Down", "Stick/Hat Left",
                                              "Stick/Hat Right"};
        return Merged[button - PadCode::StickOrHatUp];
    }
    // A pad that is there and has fewer buttons can never press this one.
    const auto id = static_cast<unsigned>(controller);
    if (sf::Joystick::isConnected(id) && static_cast<unsigned>(button) >= sf::Joystick::getButtonCount(id))
        return Unset;
    return "Button " + std::to_string(button);
}

namespace g {
ServiceSlot<InputInterpreter> inputSlot;
InputInterpreter& input = inputSlot.object();
} // namespace g
