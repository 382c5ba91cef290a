#pragma once
// The online match screen: the frame loop around the session driver of a full lobby room.

#include "net/lobby.h"

namespace NetGameScreen {
// Plays one online match; false when a check or the session start failed.
bool run(Lobby::Room room);
} // namespace NetGameScreen
