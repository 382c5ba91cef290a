/*
 * Client side of the lobby: builders turn each operation into a JSON request, accepted() and the
 * readers check an answer and reduce it to plain values, and the blocking forms chain the two
 * through ask(). Why something failed is kept in one file-level problem string that the checks
 * overwrite and lastProblem() returns. This game's own candidate addresses are kept in a second
 * file-level list that joinRequest() adds to every join. Both are shared by every call in this
 * file.
 */
#include "net/lobby.h"

#include "net/reflexive_address.h"
#include "services/online_settings.h"
#include "services/save.h"

#include <optional>

using nlohmann::json;

namespace {
// accepted() and runQuery() reset it to the transfer's own problem, "" after a clean transfer; the
// readers set it only when they fail.
std::string problem;
// Replaced whole by setOwnCandidates() or discoverOwnCandidates(); empty until one of them runs.
std::vector<Lobby::Candidate> candidates;

void setProblem(std::string text) {
    problem = std::move(text);
}

std::string ownAddress() {
    return g::save.getNetworkAddress();
}

// start() then finish() makes one blocking round trip; accepted() then turns anything but an "OK"
// answer into null and records why.
json ask(const json& request) {
    Lobby::Request call;
    call.start(Lobby::serverUrl(), request);
    call.finish();
    return Lobby::accepted(call);
}
} // namespace

namespace Lobby {

bool Room::good() const {
    // Full only when the count equals the maximum: 2 of 2 or 4 of 4 is good, 1 of 2 is not.
    return player_count == player_max;
}

const std::string& lastProblem() {
    return problem;
}

std::string serverUrl() {
    return g::save.getServer(0);
}

// Unlike ask(), gives back the answer even when the lobby refused; only the transfer's problem is
// recorded.
json runQuery(const std::string& url, const json& request) {
    Request call;
    call.start(url, request);
    call.finish();
    setProblem(call.problem());
    return call.answer();
}

json accepted(const Request& request) {
    setProblem(request.problem());
    const json& answer = request.answer();
    if (answer.is_null()) {
        // A null answer with no transfer problem still needs a reason for lastProblem().
        if (problem.empty()) setProblem("the lobby could not be reached");
        return nullptr;
    }
    std::string refused = refusal(answer);
    if (!refused.empty()) {
        // The reader's own reason for a "BAD" answer says more than the lobby's word would.
        if (problem.empty()) setProblem(std::move(refused));
        return nullptr;
    }
    return answer;
}

Room getRoomFromJSON(const json& object) {
    Room room;
    // Anything but an object gives the default room, whose code -1 means no room.
    if (!object.is_object()) return room;
    readInt(object, "code", room.code);
    readInt(object, "player_max", room.player_max);
    readInt(object, "player_count", room.player_count);
    readInt(object, "spectator_count", room.spectator_count);
    readInt(object, "spectator_max", room.spectator_max);
    if (auto spectators = object.find("spectators"); spectators != object.end() && spectators->is_array())
        for (const json& element : *spectators) {
            // No room admits more; a longer list is not one to act on.
            if (room.spectators.size() >= MaxSpectators) break;
            // Only objects are searched; other elements get end(), which the test below rejects,
            // and skipped entries do not count toward the cap.
            const auto remote = element.is_object() ? element.find("remote") : element.end();
            if (element.is_object() && remote != element.end() && remote->is_string())
                room.spectators.push_back(remote->get<std::string>());
        }
    auto data = object.find("player_data");
    if (data == object.end() || !data->is_array()) return room;
    // Element i of the answer fills slot i; elements past the fourth are ignored, and a non-object
    // element leaves its slot at the defaults.
    for (size_t i = 0; i < data->size() && i < room.player_data.size(); i++) {
        const json& element = (*data)[i];
        if (!element.is_object()) continue;
        PlayerData& slot = room.player_data[i];
        if (auto remote = element.find("remote"); remote != element.end() && remote->is_string())
            slot.remote = remote->get<std::string>();
        readInt(element, "ping", slot.ping);
        if (auto list = element.find("candidates"); list != element.end() && list->is_array())
            for (const json& entry : *list) {
                // At most four candidates per slot; entries without string "kind" and "remote" are
                // skipped without counting.
                if (slot.candidates.size() >= 4) break;
                if (!entry.is_object()) continue;
                const auto kind = entry.find("kind");
                const auto remote = entry.find("remote");
                if (kind == entry.end() || remote == entry.end() || !kind->is_string() ||
                    !remote->is_string())
                    continue;
                slot.candidates.push_back({kind->get<std::string>(), remote->get<std::string>()});
            }
        // Any lower value is clamped to -1, which means no ping yet; a ping that is missing or not
        // an int keeps the default -1.
        if (slot.ping < -1) slot.ping = -1;
        // A missing or non-text config marks the slot as sending no fighter, and the slot's config
        // stays default.
        const auto config = element.find("config");
        if (config == element.end() || !config->is_string())
            slot.configProblem = "sent no fighter";
        else
            slot.config.loadFromText(config->get_ref<const std::string&>(), &slot.configProblem);
    }
    return room;
}

void setOwnCandidates(std::vector<Candidate> list) {
    candidates = std::move(list);
}

const std::vector<Candidate>& ownCandidates() {
    return candidates;
}

size_t discoverOwnCandidates(int port) {
    // An empty STUN setting falls back to the lobby's own host.
    std::string server = OnlineSettings::load().stunServer;
    const std::string lobbyHost = reflexive::urlHost(serverUrl());
    if (server.empty()) server = lobbyHost;
    // A lobby on this machine's loopback has every player on this machine: they meet on the
    // published address, and our other addresses would only send them off loopback.
    const std::optional<udp::Address> lobby = reflexive::resolve(lobbyHost, 1);
    // A top byte of 127 is the IPv4 loopback range; a lobby that does not resolve counts as not
    // local.
    const bool local = lobby && lobby->host() >> 24 == 127;
    // Replaces any earlier list, even with an empty one when nothing was found.
    candidates = gatherCandidates(port, server, !local);
    return candidates.size();
}

std::vector<Candidate> gatherCandidates(int port, const std::string& stunServer, bool withLocal) {
    std::vector<Candidate> found;
    // The local addresses are still listed when withLocal is false, but none is kept.
    for (const udp::Address& local : reflexive::localAddresses(static_cast<uint16_t>(port)))
        if (withLocal) found.push_back({"host", local.toString()});
    // A STUN server that does not resolve is skipped, so only host candidates can come back.
    const std::optional<udp::Address> stun = reflexive::resolve(stunServer, OnlineSettings::DefaultStunPort);
    if (stun) {
        udp::initialize();
        // If the match port cannot be bound or made non-blocking, no srflx candidate is added.
        udp::Socket socket;
        // The match port itself: its mapping on the router is the one peers will meet.
        if (socket.bind(udp::Address::any(static_cast<uint16_t>(port))) && socket.setNonBlocking(true))
            if (const std::optional<udp::Address> seen = reflexive::discover(socket, *stun, 4, 250))
                found.push_back({"srflx", seen->toString()});
    }
    return found;
}

json listRequest() {
    return {{"reason", "list-room"}, {"remote", ownAddress()}};
}

json createRequest(int player_max, const std::string& password, int spectator_max) {
    json request = {{"reason", "create-room"}, {"player_max", player_max}, {"password", password}};
    // A negative count leaves the member out, so the lobby applies its own default.
    if (spectator_max >= 0) request["spectator_max"] = spectator_max;
    return request;
}

json watchRequest(int code, const std::string& password) {
    return {{"reason", "watch-room"}, {"code", code}, {"password", password}, {"remote", ownAddress()}};
}

json joinRequest(int code, const std::string& password, const Player::Config& config, int slot) {
    json request = {{"reason", "join-room"}, {"code", code},           {"password", password},
                    {"slot", slot},          {"remote", ownAddress()}, {"config", config.saveToText()}};
    // The member is sent only when there are candidates; an empty list sends none.
    if (!candidates.empty()) {
        json list = json::array();
        for (const Candidate& candidate : candidates)
            list.push_back({{"kind", candidate.kind}, {"remote", candidate.remote}});
        request["candidates"] = std::move(list);
    }
    return request;
}

json leaveRequest(int code) {
    return {{"reason", "leave-room"}, {"code", code}, {"remote", ownAddress()}};
}

json statusRequest(int code, int ping, bool playing) {
    json request = {{"reason", "status-room"}, {"code", code}, {"remote", ownAddress()}};
    // A negative ping and a false playing are left out of the request rather than sent.
    if (ping >= 0) request["ping"] = ping;
    if (playing) request["playing"] = true;
    return request;
}

std::vector<Listing> listedRooms(const json& answer, bool running) {
    // A null answer already had its problem recorded by accepted(), so it is passed on without
    // overwriting it.
    if (answer.is_null()) return {};
    std::string refused;
    std::optional<std::vector<Listing>> rooms = readRoomList(answer, refused, running);
    if (!rooms) {
        setProblem(std::move(refused));
        return {};
    }
    return std::move(*rooms);
}

int createdRoom(const json& answer) {
    if (answer.is_null()) return -1;
    int code = -1;
    readInt(answer, "code", code);
    // Also -1 when "code" is missing, not an integer, or too large for an int.
    if (code == -1) setProblem("the lobby did not say which room it made");
    return code;
}

bool readRoomStatus(const json& answer, Room& room, std::string& problem) {
    Room read = getRoomFromJSON(answer);
    // A room no lobby makes: the match would start on it.
    const bool sized = read.player_max == 2 || read.player_max == 4;
    // An answer with code -1 skips the size check; otherwise a maximum of 3 or a count of 5 of 4
    // is refused.
    if (read.code != -1 && (!sized || read.player_count < 0 || read.player_count > read.player_max)) {
        problem = "the lobby described a room of " + std::to_string(read.player_count) + " of " +
                  std::to_string(read.player_max) + " players";
        return false;
    }
    // The room is still untouched here, since `read` is moved into it only after every check has
    // passed.
    std::optional<std::vector<uint8_t>> key = readMatchKey(answer, problem);
    if (!key) return false;
    read.matchKey = std::move(*key);
    // A missing or malformed relay leaves it empty rather than failing the status.
    read.relay = readRelay(answer);
    room = std::move(read);
    return true;
}

// A null answer passes through without touching the problem text.
bool roomStatus(const json& answer, Room& room) {
    if (answer.is_null()) return false;
    std::string refused;
    if (readRoomStatus(answer, room, refused)) return true;
    setProblem(std::move(refused));
    return false;
}

std::vector<Listing> fetchRooms() {
    return listedRooms(ask(listRequest()));
}

int createRoom(int player_max, std::string password) {
    return createdRoom(ask(createRequest(player_max, password)));
}

bool joinRoom(int code, std::string password, Player::Config config, int slot) {
    // Joins and leaves only need the lobby's "OK"; the answer's body is dropped.
    return !ask(joinRequest(code, password, config, slot)).is_null();
}

bool leaveRoom(int code) {
    return !ask(leaveRequest(code)).is_null();
}

bool statusRoom(Room& room) {
    // Sent without a ping and not as playing, so the lobby shows no round trip for this call.
    return roomStatus(ask(statusRequest(room.code)), room);
}

} // namespace Lobby
