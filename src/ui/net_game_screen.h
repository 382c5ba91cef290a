#pragma once
// Online play: the lobby browser, then the match screen of the full room, which is the frame
// loop around the session driver. A match that cannot start says why and takes the player back
// to the browser.

#include "net/lobby.h"

#include <string>

namespace NetGameScreen {
// From the lobby browser to a played match, or back to the main menu when the player leaves the
// browser.
void play(const Player::Config& config);
// Plays one online match; "" once it was played, otherwise why it could not start.
std::string run(Lobby::Room room);
// Watches the running match of `room` until it ends or the player presses Escape; what to tell the
// player back in the lobby.
std::string watch(const Lobby::Room& room);
} // namespace NetGameScreen
