#include "net/lobby.h"

#include "services/save.h"

#include <curl/curl.h>

#include <cstdint>
#include <limits>
#include <memory>

using nlohmann::json;

namespace {
// A lobby host that swallows packets must not freeze the window for minutes.
constexpr long ConnectTimeoutMs = 3000;
constexpr long TotalTimeoutMs = 5000;

struct HandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

bool accepted(const json& answer) {
    if (!answer.is_object()) return false;
    auto response = answer.find("response");
    return response != answer.end() && response->is_string() && response->get<std::string>() == "OK";
}

// Integers only, and only those an int holds: a huge code must not wrap into another room's.
void readInt(const json& object, const char* key, int& value) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return;
    if (found->is_number_unsigned()) {
        const uint64_t number = found->get<uint64_t>();
        if (number <= static_cast<uint64_t>(std::numeric_limits<int>::max()))
            value = static_cast<int>(number);
        return;
    }
    const int64_t number = found->get<int64_t>();
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        value = static_cast<int>(number);
}

std::string ownAddress() {
    return g::save.getNetworkAddress();
}

json ask(json request) {
    return Lobby::runQuery(g::save.getServer(0), std::move(request));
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

json runQuery(std::string url, json request) {
    json result;
    std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
    if (!handle) return result;
    CURL* curl = handle.get();

    // A password typed in the game may not be UTF-8: serialising it must not throw.
    const std::string body = "data=" + request.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The URL comes from a settings file: never let it reach file:// or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
    // Time-outs must not rely on signals: we are not the only code in the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_callback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);

    if (curl_easy_perform(curl) != CURLE_OK) return result;
    result = json::parse(answer, nullptr, false);
    if (result.is_discarded()) result = json{{"response", "BAD"}};
    return result;
}

Room getRoomFromJSON(json object) {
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
        if (auto remote = element.find("remote"); remote != element.end() && remote->is_string())
            room.player_data[i].remote = remote->get<std::string>();
        if (auto config = element.find("config"); config != element.end() && config->is_string())
            room.player_data[i].config.loadFromText(config->get<std::string>());
    }
    return room;
}

std::vector<Room> fetchRooms() {
    std::vector<Room> rooms;
    const json answer = ask({{"reason", "list-room"}, {"remote", ownAddress()}});
    if (!accepted(answer)) return rooms;
    auto list = answer.find("rooms");
    if (list == answer.end() || !list->is_array()) return rooms;
    for (const json& element : *list)
        rooms.push_back(getRoomFromJSON(element));
    return rooms;
}

int createRoom(int player_max, std::string password) {
    const json answer =
        ask({{"reason", "create-room"}, {"player_max", player_max}, {"password", std::move(password)}});
    if (!accepted(answer)) return -1;
    int code = -1;
    readInt(answer, "code", code);
    return code;
}

bool joinRoom(int code, std::string password, Player::Config config, int slot) {
    return accepted(ask({{"reason", "join-room"},
                         {"code", code},
                         {"password", std::move(password)},
                         {"slot", slot},
                         {"remote", ownAddress()},
                         {"config", config.saveToText()}}));
}

bool leaveRoom(int code) {
    return accepted(ask({{"reason", "leave-room"}, {"code", code}, {"remote", ownAddress()}}));
}

bool statusRoom(Room& room) {
    const json answer = ask({{"reason", "status-room"}, {"code", room.code}, {"remote", ownAddress()}});
    if (!accepted(answer)) return false;
    room = getRoomFromJSON(answer);
    return true;
}

} // namespace Lobby
