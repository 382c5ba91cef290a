#pragma once
// Reading the lobby's answers as answers from a stranger: the bytes are capped while they arrive,
// the nesting is measured before the text is parsed, a list holds no more rooms than the lobby
// lists and keeps only what the list shows, and every refusal says why.

#include "net/turn_client.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Lobby {

// A full list answer is a few KB and a status answer four fighter texts of at most 16 KiB each.
inline constexpr size_t MaxAnswerBytes = 256 * 1024;
// A status answer nests answer, slots, slot: four levels; the rest is margin.
inline constexpr int MaxAnswerNesting = 8;
// The lobby lists the oldest open rooms, at most this many.
inline constexpr size_t MaxListedRooms = 100;
// The match key: 16 to 64 bytes, sent as hex.
inline constexpr size_t MinMatchKeyBytes = 16;
inline constexpr size_t MaxMatchKeyBytes = 64;

// One row of the room list: what the list shows and the password typed into the row.
struct Listing {
    int code = -1;
    int player_max = 2;
    int player_count = 0;
    // Typed by the user, sent with the row's join; never read from the service.
    std::string password;
};

// A parsed answer, or why the bytes are not one (then `document` is null).
struct Answer {
    nlohmann::json document;
    std::string problem;
};

// Parses answer bytes: longer than MaxAnswerBytes, nested deeper than MaxAnswerNesting or not
// JSON gives a problem.
Answer readAnswer(std::string_view bytes);

// "" when the answer's "response" is "OK"; otherwise what the lobby said, or that it said nothing.
std::string refusal(const nlohmann::json& answer);

// The "rooms" of an accepted list answer, or nothing with the problem: "rooms" that is not a list,
// longer than MaxListedRooms, or holding something that is not a room object.
std::optional<std::vector<Listing>> readRoomList(const nlohmann::json& answer, std::string& problem);

// The "matchKey" member of a status answer: absent gives an empty key; a text that is not an even
// number of hex digits for MinMatchKeyBytes to MaxMatchKeyBytes bytes gives nothing and a problem.
std::optional<std::vector<uint8_t>> readMatchKey(const nlohmann::json& answer, std::string& problem);

// The longest relay username or password taken from the lobby (the lobby's are under 100 bytes).
inline constexpr size_t MaxRelayFieldBytes = 256;

// The "relay" member of a status answer: the TURN relay's address and this member's credentials
// for it. Absent, or anything but an object with an "a.b.c.d:port" address and a username and
// password of 1 to MaxRelayFieldBytes bytes, gives nothing: the match then goes without a relay.
std::optional<turn::Credentials> readRelay(const nlohmann::json& answer);

// Integers only, and only those an int holds: a huge code must not wrap into another room's.
void readInt(const nlohmann::json& object, const char* key, int& value);

} // namespace Lobby
