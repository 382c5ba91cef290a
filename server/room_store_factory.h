#pragma once
// Picks the room store the options name: in this process, or in Redis shared by instances.

#include "server/lobby_options.h"

#include <memory>
#include <string>

namespace lobby {

// Null with `error` set when the store cannot be made.
std::unique_ptr<RoomStore> makeRoomStore(const LobbyOptions& options, std::string& error);

} // namespace lobby
