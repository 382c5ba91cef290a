/*
 * Turns a desync Record into one compact JSON object and saves it as a new file named by time and
 * frame, then trims the folder. text() gathers the frame, both checksums, the disagreeing peer, a
 * per-player digest of the match, every input row with its absolute frame number and the snapshot
 * as lowercase hex. write() makes the folder, picks an unused name, writes text() and calls
 * prune() only after the write succeeded. Filesystem calls report errors into a local error_code
 * instead of throwing, and a failed write gives an empty path.
 */
#include "net/desync_dump.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <system_error>

namespace DesyncDump {
namespace {
// Two lowercase digits per byte, high nibble first: the byte 0x3C gives "3c", and an empty span
// gives "".
std::string hex(std::span<const uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        out += Digits[b >> 4];
        out += Digits[b & 15];
    }
    return out;
}

// Only the first playerCount slots, capped at the four the array holds, are listed; a count of 0
// or less gives an empty players array.
nlohmann::json matchDigest(const Game::SaveState& match, int playerCount) {
    const Game::State& s = match.state;
    nlohmann::json players = nlohmann::json::array();
    for (int i = 0; i < playerCount && i < 4; i++) {
        const Player::State& p = match.players[i];
        players.push_back({{"facing", p.facing},
                           {"freeze", p.freeze},
                           {"health", p.health},
                           {"moveFrame", p.moveFrame},
                           {"moveIndex", p.moveIndex},
                           {"position", {p.position.x, p.position.y}},
                           {"stun", p.stun},
                           {"tagOrder", p.tagOrder},
                           {"velocity", {p.velocity.x, p.velocity.y}}});
    }
    return {{"matchOver", s.matchOver},   {"players", players}, {"rematch", s.rematch}, {"round", s.round},
            {"slowMotion", s.slowMotion}, {"timer", s.timer},   {"wins", s.wins}};
}

// Every field has a fixed width in "YYYYMMDD-HHMMSS" form, so sorting the names by text also sorts
// them by time, which prune() relies on.
std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// The names start with the date and time, so name order is age order.
void prune(const std::filesystem::path& folder) {
    // A folder that cannot be opened sets the error, and the loop then sees no entries, so nothing
    // is removed.
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.path().extension() == ".json")
            files.push_back(entry.path());
    // With 23 files and KeptFiles 20, the sort puts the oldest names first and the loop removes
    // indices 0, 1 and 2, since k + 20 < 23 holds only for those.
    if (files.size() <= KeptFiles) return;
    std::sort(files.begin(), files.end());
    for (size_t k = 0; k + KeptFiles < files.size(); k++)
        std::filesystem::remove(files[k], error);
}
} // namespace

std::string text(const Record& record) {
    nlohmann::json inputs = nlohmann::json::array();
    // The rows end just before the differing frame: frame 100 with 30 rows gives frames 70 to 99,
    // as the header's rule for inputs[k] requires.
    const auto first = record.frame - static_cast<int64_t>(record.inputs.size());
    for (size_t k = 0; k < record.inputs.size(); k++) {
        nlohmann::json words = nlohmann::json::array();
        // Each row holds four words, but only the playerCount that take part are written.
        for (int i = 0; i < record.playerCount && i < 4; i++)
            words.push_back(record.inputs[k][static_cast<size_t>(i)]);
        inputs.push_back({{"frame", first + static_cast<int64_t>(k)}, {"players", words}});
    }
    const nlohmann::json document = {{"checksum", record.checksum},
                                     {"frame", record.frame},
                                     {"inputs", inputs},
                                     {"match", matchDigest(record.match, record.playerCount)},
                                     {"remoteChecksum", record.remoteChecksum},
                                     {"remotePlayer", record.remotePlayer},
                                     {"snapshot", hex(record.snapshot)}};
    // dump() with no indent gives the compact single-line form.
    return document.dump();
}

std::filesystem::path write(const std::filesystem::path& folder, const Record& record) {
    std::error_code error;
    // A failure here is not reported on its own; the write below then fails and reports it.
    std::filesystem::create_directories(folder, error);
    // For frame 1234 the base is "<stamp>-frame1234"; any clash adds "-2", "-3" and so on before
    // ".json".
    const std::string base = stamp() + "-frame" + std::to_string(record.frame);
    std::filesystem::path path = folder / (base + ".json");
    // Two desyncs in one second at the same frame: a second session, never an overwrite.
    for (int n = 2; std::filesystem::exists(path, error); n++)
        path = folder / (base + "-" + std::to_string(n) + ".json");
    // The ofstream is opened with std::ios::binary, so no newline translation is applied to the
    // written text.
    std::ofstream file(path, std::ios::binary);
    file << text(record);
    file.close();
    // Checked after close() so that a failure while flushing counts as well as a failure to open.
    if (!file) {
        std::cerr << "Online: could not write the desync record " << path.string() << "\n";
        return {};
    }
    // Pruning after the write counts the new file among those kept; as the newest name it is never
    // the one removed.
    prune(folder);
    return path;
}
} // namespace DesyncDump
