#pragma once
// The lobby browser screen: list, create and join rooms until this player's room is full.

#include "net/lobby.h"

namespace Lobby {
// Answers the full room, or a room with code -1 when the player left the browser.
Room run(Player::Config config);
} // namespace Lobby
