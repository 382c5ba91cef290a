#pragma once
// The fighters of a full room, checked before any of them plays as the creator checks ours: the
// lobby passes on whatever text a peer sent, and a fighter our creator would refuse must end the
// match start with a reason, never play nor be swapped for an empty fighter.

#include "net/lobby.h"

#include <string>

// Why `config` may not play ("" when it may): `readProblem` is what the reader said of its text
// (Lobby::PlayerData::configProblem); then stance moves, slots holding moves of another kind,
// and the point budget.
std::string fighterProblem(const Player::Config& config, const std::string& readProblem);

// The first fighter of the room's joined slots that may not play, as a message naming the player
// and the reason; "" when every one may.
std::string checkRoomFighters(const Lobby::Room& room);
