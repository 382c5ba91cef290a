#include "input/seat_join.h"

#include "input/input_interpreter.h"
#include "services/save.h"

#include <SFML/Window/Joystick.hpp>

#include <algorithm>
#include <iterator>

namespace {
// The joystick that pressed a button (or pushed an axis) this frame, or -1.
int pressingPad() {
    const int slot = g::input.lastController;
    if (slot < 0 || slot >= ControllerSlot::Joysticks) return -1;
    const InputInterpreter::Controller& pad = g::input.controllers[slot];
    return std::any_of(std::begin(pad.pressedFlags), std::end(pad.pressedFlags), [](bool p) { return p; })
               ? slot
               : -1;
}
} // namespace

int SeatJoin::joinPressedPad(int seats) {
    const int pad = pressingPad();
    if (pad < 0) return -1;
    seats = std::clamp(seats, 0, 4);
    int free = -1;
    for (int seat = seats - 1; seat >= 0; seat--) {
        const int index = g::save.getButtonConfig(seat).index;
        if (index == pad) return -1;
        if (index == -1) free = seat;
    }
    if (free < 0) return -1;
    const unsigned buttons = sf::Joystick::isConnected(static_cast<unsigned>(pad))
                                 ? sf::Joystick::getButtonCount(static_cast<unsigned>(pad))
                                 : 0;
    // Saved for later sessions too; a full disk still lets the seat play now.
    g::save.saveButtonConfig(free, Button::layoutFor(free, pad, buttons));
    InputInterpreter::Controller& controller = g::input.controllers[pad];
    std::fill(std::begin(controller.pressedFlags), std::end(controller.pressedFlags), false);
    return free;
}
