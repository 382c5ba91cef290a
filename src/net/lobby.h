#pragma once
// Client of the lobby service: one HTTP POST per operation carrying a JSON request, answered by a
// JSON document. The service keeps the rooms; this side only builds requests and reads answers.
// Screens run a Request per frame and read its answer with the readers below; the blocking calls
// at the end do both at once, for callers without a frame to draw. Failures come back as plain
// values (empty list, -1, false), never as exceptions; lastProblem() says why.

#include "fight/player.h"
#include "net/lobby_answer.h"
#include "net/lobby_request.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Lobby {

// Another address a member's match port may be reached on: "host" (an address of its machine,
// for players behind the same router) or "srflx" (what its router made of the match port).
struct Candidate {
    std::string kind;
    std::string remote; // "a.b.c.d:port"
    bool operator==(const Candidate&) const = default;
};

// One joined slot of a room as the service reports it.
struct PlayerData {
    // "localhost" for the requesting client's own slot, otherwise the peer's "a.b.c.d:port".
    std::string remote;
    Player::Config config;
    // The member's last round trip to the lobby in ms, as it reported it; -1 for none yet.
    int ping = -1;
    // Why the slot's fighter text was refused or changed when read; "" when it was taken as sent.
    // A refused fighter stays default here and must never play (see checkRoomFighters).
    std::string configProblem;
    // Where else the member may be reached, as the lobby passed it on; checked before use.
    std::vector<Candidate> candidates;
};

// A room as the client knows it; code -1 means "not in a room".
struct Room {
    int code = -1;
    // Typed by the user, sent on create and join; never read from the service.
    std::string password;
    // The password the join into this room used, for joining it again (to tell the room a
    // relayed address once it is full).
    std::string joinPassword;
    int player_max = 2;
    int player_count = 0;
    std::array<PlayerData, 4> player_data;
    // The key the lobby gives the members of a full room for their match datagrams (raw bytes,
    // from the status answer's "matchKey"); empty when it gives none.
    std::vector<uint8_t> matchKey;
    // The TURN relay and this member's credentials for it, given with the match key to the
    // members of a full room; empty when the lobby offers none.
    std::optional<turn::Credentials> relay;
    // Spectators: how many watch and may watch, and their addresses ("localhost" for this game).
    int spectator_count = 0;
    int spectator_max = 0;
    std::vector<std::string> spectators;
    // This game watches the room's match rather than playing in it (never read from the service).
    bool watching = false;

    // Full: the match may start.
    bool good() const;
};

// One blocking POST of compact sorted JSON (Content-Type application/json) to `url`. The parsed
// answer; {"response":"BAD"} when the answer is not JSON or nests too deeply; null when the
// transfer failed or the answer grew past MaxAnswerBytes. Only http and https URLs are used.
nlohmann::json runQuery(const std::string& url, const nlohmann::json& request);

// Reads a room object member by member; members of the wrong kind keep the default. A slot's
// fighter text that the reader refuses or changes is noted in its configProblem.
Room getRoomFromJSON(const nlohmann::json& object);

// Why the last operation failed (unreachable, refused with the lobby's reason, an answer that is
// not one); "" after a success.
const std::string& lastProblem();

// The lobby this game talks to (the first of the settings' list).
std::string serverUrl();

// The addresses this game sends with its joins besides its "remote" (none until set).
void setOwnCandidates(std::vector<Candidate> candidates);
const std::vector<Candidate>& ownCandidates();
// Learns them for the match port `port`: its local addresses, and what the STUN server of the
// online settings (by default the lobby's host, port 3478) saw. Blocks up to about a second
// when that server does not answer. Answers how many it found.
size_t discoverOwnCandidates(int port);
// The same for any STUN server ("host[:port]"), without keeping them; `withLocal` false leaves
// the local addresses out.
std::vector<Candidate> gatherCandidates(int port, const std::string& stunServer, bool withLocal = true);

// What each operation sends.
nlohmann::json listRequest();
// `spectator_max`: how many may watch the room's match (-1: as many as the lobby lets by default).
nlohmann::json createRequest(int player_max, const std::string& password, int spectator_max = -1);
// Watching the running match of room `code`.
nlohmann::json watchRequest(int code, const std::string& password);
nlohmann::json joinRequest(int code, const std::string& password, const Player::Config& config, int slot);
nlohmann::json leaveRequest(int code);
// With `ping`, this game's last round trip to the lobby in ms, which the lobby shows the room;
// `playing`: polled from the running match, which keeps the room open to spectators.
nlohmann::json statusRequest(int code, int ping = -1, bool playing = false);

// A finished request's answer when the lobby said "OK"; otherwise null, and lastProblem() says
// why (a refusal in the lobby's words, or what became of the transfer).
nlohmann::json accepted(const Request& request);
// Readers of an accepted answer (null for a failed one, which they pass on): what the list shows,
// the code of a created room, and the status of `room`, which only an answer that describes a
// room any lobby makes replaces.
// With `running`, the running rooms to watch follow the rooms to join.
std::vector<Listing> listedRooms(const nlohmann::json& answer, bool running = false);
int createdRoom(const nlohmann::json& answer);
bool roomStatus(const nlohmann::json& answer, Room& room);

// Reads an accepted status answer into `room`; false with the problem, and `room` unchanged, for
// a room no lobby makes (a size other than 2 or 4, a count beyond it) or a bad "matchKey".
bool readRoomStatus(const nlohmann::json& answer, Room& room, std::string& problem);

// The blocking forms: the request, waited for, and its reader.
std::vector<Listing> fetchRooms();
int createRoom(int player_max, std::string password);
bool joinRoom(int code, std::string password, Player::Config config, int slot);
bool leaveRoom(int code);
// On success replaces `room` with the service's view of room `room.code`.
bool statusRoom(Room& room);

} // namespace Lobby
