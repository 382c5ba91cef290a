#pragma once
// The lobby browser screen: list, create and join rooms until this player's room is full.

#include "net/lobby.h"

#include <string>
#include <vector>

namespace Lobby {
// The browser's state and one frame of it; run drives it on the window.
struct Browser {
    Player::Config config;
    std::vector<Listing> rooms;
    Room room;
    int format = 0;
    int countdown = 0;
    bool open = true;
    bool listed = false; // the rooms were asked for once on entry
    // Why the last request to the lobby failed, shown in the window; empty after a success.
    std::string problem;
    // Updates and draws one frame; false once the room is full or the player left (Escape,
    // player 1's D or the window's close box).
    bool frame();
    // The room to play in, or code -1 after leaving any room that is not full.
    Room finish();
};

// Answers the full room, or a room with code -1 when the player left the browser.
Room run(Player::Config config);
} // namespace Lobby
