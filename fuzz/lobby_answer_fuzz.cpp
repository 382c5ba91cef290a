// libFuzzer target for the readers of the lobby's answers, which a hostile lobby (or whoever sits
// between it and the game) writes: any bytes must be read or refused with a reason, without a
// crash, within the limits. Run it like the other targets: under a display, in a folder whose
// save/addressService points where nothing listens.

#include "net/lobby.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Lobby::Answer answer = Lobby::readAnswer(bytes);
    if (!answer.problem.empty()) {
        if (!answer.document.is_null()) std::abort();
        return 0;
    }
    if (size > Lobby::MaxAnswerBytes) std::abort();
    const nlohmann::json& document = answer.document;
    const std::string refused = Lobby::refusal(document);
    if (!refused.empty()) return 0;

    std::string problem;
    const std::optional<std::vector<Lobby::Listing>> rooms = Lobby::readRoomList(document, problem);
    if (rooms.has_value() == !problem.empty()) std::abort();
    if (rooms && rooms->size() > Lobby::MaxListedRooms) std::abort();

    problem.clear();
    Lobby::Room room;
    room.code = 77;
    if (Lobby::readRoomStatus(document, room, problem)) {
        if (!problem.empty()) std::abort();
        if (!room.matchKey.empty() && (room.matchKey.size() < Lobby::MinMatchKeyBytes ||
                                       room.matchKey.size() > Lobby::MaxMatchKeyBytes))
            std::abort();
        if (room.code != -1 && room.player_max != 2 && room.player_max != 4) std::abort();
        for (const Lobby::PlayerData& slot : room.player_data)
            for (const PlayerConfig::Cloth& cloth : slot.config.clothes)
                if (cloth.r < 0 || cloth.r > 255 || cloth.g < 0 || cloth.g > 255 || cloth.b < 0 ||
                    cloth.b > 255)
                    std::abort();
    } else if (problem.empty() || room.code != 77) {
        std::abort(); // a refusal says why and changes nothing
    }
    return 0;
}
