#pragma once
// The widgets that capture one kind of input from one player instead of choosing from a list: an
// input motion, a controller, a button, a colour and a typed text. Same conventions as the list
// widgets: called once per frame, the caller owns the edited value, results 0 (chosen or
// finished), 1 (back) and 2 (still open), memory kept per player index.

#include "platform/math.h"

#include <SFML/Graphics/Color.hpp>

#include <string>

namespace Menu {

// Records a motion in keypad notation (236A, A+B, ...) by appending what the player presses;
// 0 once the motion is not empty and 20 frames have passed since the last press.
int Motion(std::string* motion, int player, Rectangle area);
// 0 with the slot stored on the frame of any new keyboard or joystick press; mouse clicks never
// complete it.
int WaitForController(int* slot, int player, Rectangle area);
// 0 with the button code stored on the frame of a new press on the player's own controller.
int WaitForInput(int* button, int player, Rectangle area);
// Edits red, green and blue (alpha untouched) with three bars; 0 on B, 1 on D.
int ColorPicker(sf::Color* colour, int player, Rectangle area);
// An on-screen keyboard under the typed text; 0 on Enter, 1 on Cancel.
int Text(std::string* text, int player, Rectangle area);

} // namespace Menu
