#pragma once
// A pad plugged in while the game runs joins by pressing a button: the first seat without a
// controller takes it, with the full pad layout, so nobody has to visit the controller settings
// first.

namespace SeatJoin {
// When a joystick that no seat below `seats` uses pressed a button this frame, gives it to the
// first of those seats that has no controller, saves that seat's bindings and answers the seat;
// the joining press is used up, so it does not also act on the screen. Otherwise -1.
int joinPressedPad(int seats);
} // namespace SeatJoin
