/*
 * Checks and reads the lobby's answers. readAnswer() caps the size and measures the nesting before
 * parsing, so oversized or deeply nested text never reaches the parser. refusal() decides whether
 * an answer is an "OK". readInt(), readRoomList(), readMatchKey() and readRelay() each take one
 * member within fixed bounds. Every failure gives back a default, an empty value or a problem text
 * instead of an exception.
 */
#include "net/lobby_answer.h"

#include "net/net_tools.h"
#include "platform/json_nesting.h"

#include <limits>

using nlohmann::json;

namespace Lobby {

Answer readAnswer(std::string_view bytes) {
    Answer answer;
    // Size is checked first: 256 * 1024 bytes, shown as "256 KB".
    if (bytes.size() > MaxAnswerBytes) {
        answer.problem = "the lobby's answer is larger than " + std::to_string(MaxAnswerBytes / 1024) + " KB";
        return answer;
    }
    if (!JsonNesting::within(bytes, MaxAnswerNesting)) {
        answer.problem =
            "the lobby's answer nests deeper than " + std::to_string(MaxAnswerNesting) + " levels";
        return answer;
    }
    // With exceptions off, bad text gives a discarded value instead of throwing.
    json document = json::parse(bytes, nullptr, false);
    if (document.is_discarded()) {
        answer.problem = "the lobby's answer is not JSON";
        return answer;
    }
    // On any problem above, the document stays null.
    answer.document = std::move(document);
    return answer;
}

std::string refusal(const json& answer) {
    if (!answer.is_object()) return "the lobby's answer is not an object";
    const auto response = answer.find("response");
    if (response == answer.end() || !response->is_string()) return "the lobby's answer says nothing";
    const std::string& text = response->get_ref<const std::string&>();
    // Only the exact, case-sensitive "OK" is accepted.
    if (text == "OK") return "";
    // Shown to the player: a line of plain text, whatever the lobby sent.
    std::string shown;
    // Kept to 200 bytes, and every byte outside printable ASCII, each byte of a multibyte
    // character included, becomes '?': "full\n" shows as "full?".
    for (const char c : text.substr(0, 200))
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    return "the lobby refused: " + shown;
}

void readInt(const json& object, const char* key, int& value) {
    const auto found = object.find(key);
    // Floats, strings and missing keys leave `value` as it was.
    if (found == object.end() || !found->is_number_integer()) return;
    // Unsigned values are checked against INT_MAX on their own: 4294967296 is ignored instead of
    // wrapping to 0.
    if (found->is_number_unsigned()) {
        const uint64_t number = found->get<uint64_t>();
        if (number <= static_cast<uint64_t>(std::numeric_limits<int>::max()))
            value = static_cast<int>(number);
        return;
    }
    // Signed values must lie in int's range: -3000000000 is ignored.
    const int64_t number = found->get<int64_t>();
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        value = static_cast<int>(number);
}

std::optional<std::vector<Listing>> readRoomList(const json& answer, std::string& problem) {
    std::vector<Listing> rooms;
    const auto list = answer.find("rooms");
    // An answer without a list lists nothing, as an empty list does.
    if (list == answer.end()) return rooms;
    if (!list->is_array()) {
        problem = "the lobby's room list is not a list";
        return std::nullopt;
    }
    // An overlong list is refused whole rather than cut short.
    if (list->size() > MaxListedRooms) {
        problem = "the lobby listed " + std::to_string(list->size()) + " rooms; a list holds at most " +
                  std::to_string(MaxListedRooms);
        return std::nullopt;
    }
    rooms.reserve(list->size());
    for (const json& element : *list) {
        // One element that is not an object rejects the whole list.
        if (!element.is_object()) {
            problem = "the lobby's room list holds something that is not a room";
            return std::nullopt;
        }
        Listing room;
        // Members that are missing keep the Listing defaults: code -1, maximum 2, count 0.
        readInt(element, "code", room.code);
        readInt(element, "player_max", room.player_max);
        readInt(element, "player_count", room.player_count);
        rooms.push_back(std::move(room));
    }
    return rooms;
}

std::optional<std::vector<uint8_t>> readMatchKey(const json& answer, std::string& problem) {
    std::vector<uint8_t> key;
    const auto found = answer.find("match_key");
    // No key is not a failure: the match then has an empty key.
    if (found == answer.end()) return key;
    // Returns nullopt, which converts to the function's optional result.
    const auto bad = [&problem] {
        problem = "the lobby's match key is not " + std::to_string(MinMatchKeyBytes) + " to " +
                  std::to_string(MaxMatchKeyBytes) + " bytes written in hex";
        return std::nullopt;
    };
    if (!found->is_string()) return bad();
    const std::string& text = found->get_ref<const std::string&>();
    // The text must be even and 32 to 128 characters long: 32 digits make 16 bytes.
    if (text.size() % 2 != 0 || text.size() < 2 * MinMatchKeyBytes || text.size() > 2 * MaxMatchKeyBytes)
        return bad();
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Digits are read in pairs, high then low, either case: "0aFf" gives 0x0a and 0xff. Any other
    // character rejects the whole key.
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return bad();
        key.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return key;
}

std::optional<turn::Credentials> readRelay(const json& answer) {
    const auto found = answer.find("relay");
    if (found == answer.end() || !found->is_object()) return std::nullopt;
    // Each field must be a non-empty string of at most MaxRelayFieldBytes bytes, or the whole
    // relay is dropped.
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto member = found->find(key);
        if (member == found->end() || !member->is_string()) return std::nullopt;
        const std::string& value = member->get_ref<const std::string&>();
        if (value.empty() || value.size() > MaxRelayFieldBytes) return std::nullopt;
        return value;
    };
    const auto address = text("address");
    const auto username = text("username");
    const auto password = text("password");
    if (!address || !username || !password) return std::nullopt;
    // An address that parseRemote() does not accept also means no relay.
    const std::optional<udp::Address> server = parseRemote(*address);
    if (!server) return std::nullopt;
    return turn::Credentials{{server->host(), server->port()}, *username, *password};
}

} // namespace Lobby
