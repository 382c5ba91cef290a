#include "net/lobby.h"

#include "services/save.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

using nlohmann::json;

namespace {
// A lobby host that swallows packets must not freeze the window for minutes.
constexpr long ConnectTimeoutMs = 3000;
constexpr long TotalTimeoutMs = 5000;

struct HandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::string problem;

void setProblem(std::string text) {
    problem = std::move(text);
}

// The answer when the lobby said "OK"; otherwise null, with the reason kept.
json acceptedAnswer(json answer) {
    if (answer.is_null()) {
        if (problem.empty()) setProblem("the lobby could not be reached");
        return nullptr;
    }
    std::string refused = Lobby::refusal(answer);
    if (!refused.empty()) {
        // runQuery's own reason for a "BAD" answer says more than the lobby's word would.
        if (problem.empty()) setProblem(std::move(refused));
        return nullptr;
    }
    return answer;
}

// Gathers answer bytes up to the cap; past it the transfer is cut, never the memory stretched.
struct CappedSink {
    std::string bytes;
    bool overflow = false;
};

size_t cappedWrite(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<CappedSink*>(target);
    const size_t length = size * count;
    if (length > Lobby::MaxAnswerBytes - std::min(sink->bytes.size(), Lobby::MaxAnswerBytes)) {
        sink->overflow = true;
        return 0; // anything but `length` ends the transfer
    }
    sink->bytes.append(data, length);
    return length;
}

std::string ownAddress() {
    return g::save.getNetworkAddress();
}

json ask(const json& request) {
    setProblem("");
    return acceptedAnswer(Lobby::runQuery(g::save.getServer(0), request));
}
} // namespace

namespace Lobby {

bool Room::good() const {
    return player_count == player_max;
}

size_t write_callback(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

const std::string& lastProblem() {
    return problem;
}

json runQuery(const std::string& url, const json& request) {
    json result;
    std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
    if (!handle) {
        setProblem("the lobby could not be reached");
        return result;
    }
    CURL* curl = handle.get();

    // A password typed in the game may not be UTF-8: serialising it must not throw.
    const std::string body = request.dump(-1, ' ', false, json::error_handler_t::replace);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
    CappedSink answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The URL comes from a settings file: never let it reach file:// or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
    // An answer that announces more than the cap is refused before its first byte.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxAnswerBytes));
    // Time-outs must not rely on signals: we are not the only code in the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, cappedWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);

    const CURLcode code = curl_easy_perform(curl);
    if (answer.overflow || code == CURLE_FILESIZE_EXCEEDED) {
        setProblem("the lobby's answer is larger than " + std::to_string(MaxAnswerBytes / 1024) + " KB");
        return result;
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        setProblem("the lobby did not answer in time");
        return result;
    }
    if (code != CURLE_OK) {
        setProblem(std::string("the lobby could not be reached (") + curl_easy_strerror(code) + ")");
        return result;
    }
    Answer read = readAnswer(answer.bytes);
    if (!read.problem.empty()) {
        setProblem(std::move(read.problem));
        return json{{"response", "BAD"}};
    }
    return std::move(read.document);
}

Room getRoomFromJSON(const json& object) {
    Room room;
    if (!object.is_object()) return room;
    readInt(object, "code", room.code);
    readInt(object, "player_max", room.player_max);
    readInt(object, "player_count", room.player_count);
    auto data = object.find("player_data");
    if (data == object.end() || !data->is_array()) return room;
    for (size_t i = 0; i < data->size() && i < room.player_data.size(); i++) {
        const json& element = (*data)[i];
        if (!element.is_object()) continue;
        PlayerData& slot = room.player_data[i];
        if (auto remote = element.find("remote"); remote != element.end() && remote->is_string())
            slot.remote = remote->get<std::string>();
        const auto config = element.find("config");
        if (config == element.end() || !config->is_string())
            slot.configProblem = "sent no fighter";
        else
            slot.config.loadFromText(config->get_ref<const std::string&>(), &slot.configProblem);
    }
    return room;
}

std::vector<Listing> fetchRooms() {
    const json answer = ask({{"reason", "list-room"}, {"remote", ownAddress()}});
    if (answer.is_null()) return {};
    std::string refused;
    std::optional<std::vector<Listing>> rooms = readRoomList(answer, refused);
    if (!rooms) {
        setProblem(std::move(refused));
        return {};
    }
    return std::move(*rooms);
}

int createRoom(int player_max, std::string password) {
    const json answer =
        ask({{"reason", "create-room"}, {"player_max", player_max}, {"password", std::move(password)}});
    if (answer.is_null()) return -1;
    int code = -1;
    readInt(answer, "code", code);
    if (code == -1) setProblem("the lobby did not say which room it made");
    return code;
}

bool joinRoom(int code, std::string password, Player::Config config, int slot) {
    return !ask({{"reason", "join-room"},
                 {"code", code},
                 {"password", std::move(password)},
                 {"slot", slot},
                 {"remote", ownAddress()},
                 {"config", config.saveToText()}})
                .is_null();
}

bool leaveRoom(int code) {
    return !ask({{"reason", "leave-room"}, {"code", code}, {"remote", ownAddress()}}).is_null();
}

bool readRoomStatus(const json& answer, Room& room, std::string& problem) {
    Room read = getRoomFromJSON(answer);
    // A room no lobby makes: the match would start on it.
    const bool sized = read.player_max == 2 || read.player_max == 4;
    if (read.code != -1 && (!sized || read.player_count < 0 || read.player_count > read.player_max)) {
        problem = "the lobby described a room of " + std::to_string(read.player_count) + " of " +
                  std::to_string(read.player_max) + " players";
        return false;
    }
    std::optional<std::vector<uint8_t>> key = readMatchKey(answer, problem);
    if (!key) return false;
    read.matchKey = std::move(*key);
    room = std::move(read);
    return true;
}

bool statusRoom(Room& room) {
    const json answer = ask({{"reason", "status-room"}, {"code", room.code}, {"remote", ownAddress()}});
    if (answer.is_null()) return false;
    std::string refused;
    if (readRoomStatus(answer, room, refused)) return true;
    setProblem(std::move(refused));
    return false;
}

} // namespace Lobby
