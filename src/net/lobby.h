#pragma once
// Client of the lobby service: one HTTP POST per operation carrying a JSON request, answered by a
// JSON document. The service keeps the rooms; this side only builds requests and reads answers.
// Every call blocks until the answer is in, and failures come back as plain values (empty list,
// -1, false), never as exceptions.

#include "fight/player.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace Lobby {

// One joined slot of a room as the service reports it.
struct PlayerData {
    // "localhost" for the requesting client's own slot, otherwise the peer's "a.b.c.d:port".
    std::string remote;
    Player::Config config;
};

// A room as the client knows it; code -1 means "not in a room".
struct Room {
    int code = -1;
    // Typed by the user, sent on create and join; never read from the service.
    std::string password;
    int player_max = 2;
    int player_count = 0;
    std::array<PlayerData, 4> player_data;

    // Full: the match may start.
    bool good() const;
};

// One POST of "data=" + compact sorted JSON to `url`. The parsed answer; {"response":"BAD"} when
// the answer is not JSON; null when the transfer failed. Only http and https URLs are used.
nlohmann::json runQuery(std::string url, nlohmann::json request);

// Transfer sink: appends size * count bytes to the std::string at `target`.
size_t write_callback(char* data, size_t size, size_t count, void* target);

// Reads a room object member by member; members of the wrong kind keep the default.
Room getRoomFromJSON(nlohmann::json object);

std::vector<Room> fetchRooms();
int createRoom(int player_max, std::string password);
bool joinRoom(int code, std::string password, Player::Config config, int slot);
bool leaveRoom(int code);
// On success replaces `room` with the service's view of room `room.code`.
bool statusRoom(Room& room);

} // namespace Lobby
