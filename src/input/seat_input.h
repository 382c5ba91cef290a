#pragma once
// One frame of a seat's buttons, read through the seat's bindings: what a match driver hands the
// match for a fighter played at this machine. The match itself never reads a device.

#include "model/button.h"

namespace SeatInput {
// Directions are what is held; the attack buttons are what is held, but only on a frame where one
// of them was just pressed, so holding a button does not repeat its move. Seats outside 0 to 3
// read nothing.
Button::Flag read(int seat);
} // namespace SeatInput
