/*
 * Answers the lobby's requests. handle rate-limits the source, strips the form prefix when needed,
 * bounds nesting, parses a JSON object and passes its "reason" to dispatch, which calls one method
 * per reason. Each method checks its own members and refuses either through refuse, which logs and
 * writes {"response": text}, or through refuseOutcome, which maps a store Outcome to a status.
 * Successes go through ok. Joins and watches run admit, then passwordCheck, then join or watch, so
 * a password hash is computed only after every cheaper refusal has been tried. Published addresses
 * always take the host from the request's source, with only the port taken from the body.
 */
#include "server/lobby_service.h"

#include "server/candidates.h"
#include "server/request_checks.h"

#include <array>
#include <limits>
#include <optional>

using nlohmann::json;

namespace lobby {
namespace {
// handle accepts only these reasons. dispatch sends anything it does not match to statusRoom, so
// it relies on handle having checked against this list first.
constexpr std::array<std::string_view, 6> Reasons = {"list-room",  "create-room", "join-room",
                                                     "leave-room", "status-room", "watch-room"};

// Adds "response": "OK" to the body, overwriting any such key, with status 200 and no Retry-After.
Reply ok(json body = json::object()) {
    body["response"] = "OK";
    return {200, std::move(body), 0};
}

// Only JSON integers count; missing members, floats, strings and booleans give nothing. Values
// outside int's range give nothing rather than wrapping: 3000000000 is refused, while -5 reads as
// -5.
std::optional<int> intMember(const json& request, const char* key) {
    auto found = request.find(key);
    if (found == request.end() || !found->is_number_integer()) return std::nullopt;
    // The unsigned case is read through uint64_t so that values above INT64_MAX are compared
    // without wrapping.
    if (found->is_number_unsigned()) {
        const uint64_t value = found->get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(value);
    }
    const int64_t value = found->get<int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// A string member; a missing one reads as `fallback`, one of another kind as nothing.
std::optional<std::string> stringMember(const json& request, const char* key,
                                        std::optional<std::string> fallback = std::nullopt) {
    auto found = request.find(key);
    // A missing member yields the fallback, but an explicit null is not a string and yields
    // nothing. So "password": null is refused while an absent password reads as "".
    if (found == request.end()) return fallback;
    if (!found->is_string()) return std::nullopt;
    return found->get<std::string>();
}
// Requests naming a player carry "remote": only its port is taken, the address published is the
// request's source, so nobody can point other peers' traffic at a third host.
std::optional<std::string> memberRemote(const json& request, const std::string& source) {
    const std::optional<std::string> declared = stringMember(request, "remote");
    const std::optional<int> port = declared ? declaredPort(*declared) : std::nullopt;
    if (!port) return std::nullopt;
    return source + ":" + std::to_string(*port);
}

constexpr const char* BadRemote = "bad remote: expected four octets, a colon and a port";
// A ping beyond this many ms is not a ping worth showing.
constexpr int MaxPingMs = 9999;
} // namespace

LobbyService::LobbyService(RoomStore& store, ServiceLimits limits, RateLimiter& rates, EventLog& log,
                           RelaySettings relay)
    : store(store), limits(limits), rates(rates), log(log), relay(std::move(relay)) {}

// Every refusal is logged with its source. Its reason is empty when the request's reason is not
// yet known. retryAfter starts at 0, and callers that need a wait set it themselves.
Reply LobbyService::refuse(int status, const std::string& source, const std::string& reason,
                           const std::string& text) {
    log.refusal(source, reason, text);
    return {status, json{{"response", text}}, 0};
}

// Ok is not a refusal, so it falls through to the 500 at the end, as does any value not listed
// here.
Reply LobbyService::refuseOutcome(Outcome outcome, const std::string& source, const std::string& reason) {
    switch (outcome) {
    case Outcome::Ok:
        break;
    case Outcome::NoRoom:
        return refuse(404, source, reason, "no such room");
    case Outcome::RoomFull:
        return refuse(409, source, reason, "room full");
    case Outcome::SlotTaken:
        return refuse(409, source, reason, "slot taken");
    case Outcome::NotMember:
        return refuse(403, source, reason, "not a member of this room");
    case Outcome::TooManyRooms:
        return refuse(503, source, reason, "too many rooms on this lobby, try again later");
    case Outcome::TooManyRoomsForAddress:
        return refuse(403, source, reason, "too many rooms from this address");
    case Outcome::AddressInRoom:
        return refuse(409, source, reason, "this address already holds a slot in this room");
    case Outcome::PasswordLocked:
        return refuse(429, source, reason,
                      "too many wrong passwords for this room, it takes no joins for a while");
    case Outcome::StoreUnavailable:
        return refuse(503, source, reason, "lobby store unavailable, try again");
    case Outcome::NotRunning:
        return refuse(409, source, reason, "the room's match has not started");
    case Outcome::SpectatorsFull:
        return refuse(409, source, reason, "no more spectators in this room");
    }
    return refuse(500, source, reason, "internal error");
}

Reply LobbyService::handle(std::string_view body, const std::string& source, Clock::time_point now,
                           BodyFormat format) {
    // Counts every request, including those refused by the rate limit.
    log.requests++;
    // The rate limit comes before any parsing, so a flood costs no parsing work. A nonzero wait
    // from take becomes retryAfter, which the HTTP side writes as Retry-After.
    if (const int wait = rates.take(source, now)) {
        Reply reply = refuse(429, source, "", "too many requests, retry later");
        reply.retryAfter = wait;
        return reply;
    }
    const std::string shape = format == BodyFormat::Json
                                  ? "malformed request: the body must be a JSON object"
                                  : "malformed request: the body must be data= and a JSON object";
    constexpr std::string_view prefix = "data=";
    if (format == BodyFormat::Form) {
        // The body must start with exactly "data="; nothing is URL-decoded, and the rest is parsed
        // as raw JSON.
        if (body.substr(0, prefix.size()) != prefix) return refuse(400, source, "", shape);
        body.remove_prefix(prefix.size());
    }
    // Nesting is measured before parsing, so deeply nested input never reaches the parser.
    if (jsonNesting(body) > limits.maxNesting)
        return refuse(400, source, "", "malformed request: nested too deeply");
    // With exceptions off, invalid JSON comes back as a discarded value instead of throwing.
    const json request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return refuse(400, source, "", shape);
    auto reason = request.find("reason");
    if (reason == request.end() || !reason->is_string())
        return refuse(400, source, "", "malformed request: no reason");
    for (std::string_view known : Reasons)
        if (reason->get<std::string>() == known) return dispatch(request, std::string(known), source, now);
    return refuse(400, source, "", "unknown reason");
}

Reply LobbyService::dispatch(const json& request, const std::string& reason, const std::string& source,
                             Clock::time_point now) {
    if (reason == "list-room") return listRooms(source, now);
    if (reason == "create-room") return createRoom(request, source, now);
    if (reason == "join-room") return joinRoom(request, source, now);
    if (reason == "leave-room") return leaveRoom(request, source, now);
    if (reason == "watch-room") return watchRoom(request, source, now);
    return statusRoom(request, source, now);
}

Reply LobbyService::listRooms(const std::string& source, Clock::time_point now) {
    const ListResult result = store.list(now);
    // A store failure, for example an unavailable store, refuses the whole list.
    if (result.outcome != Outcome::Ok) return refuseOutcome(result.outcome, source, "list-room");
    json rooms = json::array();
    for (const RoomSummary& room : result.rooms)
        rooms.push_back(
            {{"code", room.code}, {"player_count", room.player_count}, {"player_max", room.player_max}});
    // Running rooms apart, so that the list of rooms to join stays what it was.
    json running = json::array();
    for (const RoomSummary& room : result.running)
        running.push_back({{"code", room.code},
                           {"player_count", room.player_count},
                           {"player_max", room.player_max},
                           {"spectator_count", room.spectator_count},
                           {"spectator_max", room.spectator_max}});
    return ok({{"rooms", std::move(rooms)}, {"running", std::move(running)}});
}

Reply LobbyService::createRoom(const json& request, const std::string& source, Clock::time_point now) {
    const std::string reason = "create-room";
    const std::optional<int> playerMax = intMember(request, "player_max");
    // Only 2 and 4 are accepted; 3, a missing value or a non-integer is refused.
    if (!playerMax || (*playerMax != 2 && *playerMax != 4))
        return refuse(400, source, reason, "bad player_max: rooms hold 2 or 4 players");
    // A missing password means an open room, and any other kind of value is refused. Length is
    // checked before any hashing, which keeps the hash's input bounded.
    const std::optional<std::string> password = stringMember(request, "password", "");
    if (!password) return refuse(400, source, reason, "bad password");
    if (password->size() > limits.maxPasswordBytes) return refuse(400, source, reason, "password too long");
    std::optional<int> spectatorMax = DefaultSpectatorMax;
    // A present but non-integer spectator_max becomes nothing and is refused, while a missing one
    // keeps the default.
    if (request.contains("spectator_max")) spectatorMax = intMember(request, "spectator_max");
    if (!spectatorMax || *spectatorMax < 0 || *spectatorMax > MaxSpectatorMax)
        return refuse(400, source, reason,
                      "bad spectator_max: from 0 to " + std::to_string(MaxSpectatorMax) + " may watch");
    // A create the room limits refuse never pays for a hash; create() checks them again.
    if (const Outcome allowed = store.mayCreate(source, now); allowed != Outcome::Ok)
        return refuseOutcome(allowed, source, reason);
    // The hash is computed even for an empty password, with limits.passwordIterations rounds.
    const CreateResult result = store.create(*playerMax, hashPassword(*password, limits.passwordIterations),
                                             source, now, *spectatorMax);
    if (result.outcome != Outcome::Ok) return refuseOutcome(result.outcome, source, reason);
    return ok({{"code", result.code}});
}

// The admission's refusal, or the password's: a try of the room's budget was lent for the hash and
// is given back when the password is right. Nothing when the member may come in.
std::optional<Reply> LobbyService::passwordCheck(const AdmitResult& admitted, int code,
                                                 const std::string& password, const std::string& source,
                                                 const std::string& reason) {
    if (admitted.outcome == Outcome::PasswordLocked) {
        // A locked room's refusal carries the admission's wait as Retry-After.
        Reply reply = refuseOutcome(admitted.outcome, source, reason);
        reply.retryAfter = admitted.retryAfter;
        return reply;
    }
    if (admitted.outcome != Outcome::Ok) return refuseOutcome(admitted.outcome, source, reason);
    // A wrong password does not give back the try lent at admission.
    if (!checkPassword(admitted.password, password, limits.passwordIterations))
        return refuse(403, source, reason, "wrong password");
    // Open rooms lent no try, so only rooms with a password report a correct password to the
    // store.
    if (!admitted.password.open()) store.passwordAccepted(code, admitted.password.salt);
    return std::nullopt;
}

Reply LobbyService::joinRoom(const json& request, const std::string& source, Clock::time_point now) {
    const std::string reason = "join-room";
    const std::optional<int> code = intMember(request, "code");
    if (!code) return refuse(400, source, reason, "bad code");
    const std::optional<int> slot = intMember(request, "slot");
    // Slots range from -1 to 3; anything else, or a non-integer, is refused.
    if (!slot || *slot < -1 || *slot > 3) return refuse(400, source, reason, "bad slot");
    const std::optional<std::string> password = stringMember(request, "password", "");
    if (!password) return refuse(400, source, reason, "bad password");
    if (password->size() > limits.maxPasswordBytes) return refuse(400, source, reason, "password too long");
    const std::optional<std::string> config = stringMember(request, "config");
    // The config must be a string that isFighterText accepts within maxFighterBytes.
    if (!config || !isFighterText(*config, limits.maxFighterBytes))
        return refuse(400, source, reason,
                      "bad config: a fighter is a JSON object text of at most " +
                          std::to_string(limits.maxFighterBytes) + " bytes");
    const std::optional<std::string> remote = memberRemote(request, source);
    if (!remote) return refuse(400, source, reason, BadRemote);

    // Every refusal that needs no hash comes first; a room with a password lends one try of its
    // budget for the hash, given back when the password is right.
    const AdmitResult admitted = store.admit(*code, *slot, *remote, now);
    if (std::optional<Reply> refused = passwordCheck(admitted, *code, *password, source, reason))
        return *refused;
    const std::string relayHost = relay.enabled() ? relay.address.substr(0, relay.address.rfind(':')) : "";
    // A new member starts with ping -1, which status answers leave out.
    const Member member{*remote, *config, -1, checkedCandidates(request, source, relayHost)};
    // The salt read at admission is handed back to join together with the slot and member.
    const Outcome outcome = store.join(*code, admitted.password.salt, *slot, member, now);
    if (outcome != Outcome::Ok) return refuseOutcome(outcome, source, reason);
    return ok();
}

Reply LobbyService::watchRoom(const json& request, const std::string& source, Clock::time_point now) {
    const std::string reason = "watch-room";
    const std::optional<int> code = intMember(request, "code");
    if (!code) return refuse(400, source, reason, "bad code");
    const std::optional<std::string> password = stringMember(request, "password", "");
    if (!password) return refuse(400, source, reason, "bad password");
    if (password->size() > limits.maxPasswordBytes) return refuse(400, source, reason, "password too long");
    const std::optional<std::string> remote = memberRemote(request, source);
    if (!remote) return refuse(400, source, reason, BadRemote);
    // As a join: the password's try is taken before the hash and given back when it is right.
    const AdmitResult admitted = store.admitSpectator(*code, *remote, now);
    if (std::optional<Reply> refused = passwordCheck(admitted, *code, *password, source, reason))
        return *refused;
    const Outcome outcome = store.watch(*code, admitted.password.salt, *remote, now);
    if (outcome != Outcome::Ok) return refuseOutcome(outcome, source, reason);
    return ok();
}

Reply LobbyService::leaveRoom(const json& request, const std::string& source, Clock::time_point now) {
    const std::string reason = "leave-room";
    const std::optional<int> code = intMember(request, "code");
    if (!code) return refuse(400, source, reason, "bad code");
    const std::optional<std::string> remote = memberRemote(request, source);
    if (!remote) return refuse(400, source, reason, BadRemote);
    // The member to remove is named by source plus declared port, so a client can only remove a
    // member at its own address.
    const Outcome outcome = store.leave(*code, *remote, now);
    if (outcome != Outcome::Ok) return refuseOutcome(outcome, source, reason);
    return ok();
}

Reply LobbyService::statusRoom(const json& request, const std::string& source, Clock::time_point now) {
    const std::string reason = "status-room";
    const std::optional<int> code = intMember(request, "code");
    if (!code) return refuse(400, source, reason, "bad code");
    const std::optional<std::string> remote = memberRemote(request, source);
    if (!remote) return refuse(400, source, reason, BadRemote);
    // The member's own last round trip to the lobby, shown to the room; anything else is no ping.
    const std::optional<int> reported = intMember(request, "ping");
    // A reported 120 is kept, while -3, 10000 or a non-integer become -1 and are not shown.
    const int ping = reported && *reported >= 0 && *reported <= MaxPingMs ? *reported : -1;
    const auto playing = request.find("playing");
    const StatusResult result = store.status(
        *code, *remote, now, ping, playing != request.end() && playing->is_boolean() && playing->get<bool>());
    if (result.outcome != Outcome::Ok) return refuseOutcome(result.outcome, source, reason);
    json players = json::array();
    int self = -1;
    for (const Member& member : result.room.members) {
        // self is the requester's index in player_data, which equals its index in members because
        // every member is pushed. It becomes part of the relay username.
        if (member.remote == *remote) self = static_cast<int>(players.size());
        json player = {{"config", member.config},
                       {"remote", member.remote == *remote ? "localhost" : member.remote}};
        if (member.ping >= 0) player["ping"] = member.ping;
        if (member.remote != *remote) {
            // Candidates are shown only for other members, filtered by visibleCandidates from that
            // member's address and the requester's source. An empty result is left out.
            json shown = visibleCandidates(member.candidates, remoteAddress(member.remote), source);
            if (!shown.empty()) player["candidates"] = std::move(shown);
        }
        players.push_back(std::move(player));
    }
    json answer = {{"code", result.room.code},
                   {"player_count", static_cast<int>(result.room.members.size())},
                   {"player_data", std::move(players)},
                   {"player_max", result.room.player_max}};
    json spectators = json::array();
    for (const Member& spectator : result.room.spectators)
        spectators.push_back({{"remote", spectator.remote == *remote ? "localhost" : spectator.remote}});
    answer["spectator_count"] = static_cast<int>(result.room.spectators.size());
    answer["spectator_max"] = result.room.spectatorMax;
    answer["spectators"] = std::move(spectators);
    // Only members ever see it (a status answer is for members only), and only once the room is full.
    if (!result.room.matchKey.empty()) answer["match_key"] = result.room.matchKey;
    // The relay likewise: credentials of the member's own, made fresh for each poll and good for
    // the relay's lifetime; nobody outside a full room gets any.
    if (!result.room.matchKey.empty() && relay.enabled() && self >= 0) {
        const auto expires = std::chrono::system_clock::now() + relay.lifetime;
        // The expiry is absolute Unix seconds, now plus relay.lifetime. The name joins the room
        // code and self, so room 4821 with self 1 gives "4821-1".
        const RelayCredentials credentials = relayCredentials(
            relay.secret, std::to_string(result.room.code) + "-" + std::to_string(self),
            std::chrono::duration_cast<std::chrono::seconds>(expires.time_since_epoch()).count());
        // When relayCredentials produces an empty password, the relay member is left out of the
        // answer.
        if (!credentials.password.empty())
            answer["relay"] = {{"address", relay.address},
                               {"username", credentials.username},
                               {"password", credentials.password}};
    }
    return ok(std::move(answer));
}

} // namespace lobby
