#pragma once
// When the peers' matches differ, each peer writes what it had at the first differing frame into
// save/desync/: the snapshot's bytes and a readable digest of the match, its checksum and the
// peer's, and every player's input words for the frames before it. Comparing the files of two
// peers shows where their matches went apart. The folder keeps the newest files only.

#include "fight/game_state.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace DesyncDump {
// Input frames kept before the differing frame.
inline constexpr int InputFrames = 30;
inline constexpr size_t KeptFiles = 20;

struct Record {
    int64_t frame = 0; // the match state at the start of this frame differs
    int32_t checksum = 0;
    int32_t remoteChecksum = 0;
    int remotePlayer = 0; // room slot from 1 of the peer that disagrees
    int playerCount = 0;
    Game::SaveState match{};
    std::vector<uint8_t> snapshot; // the session's block as saved
    // The input words of the frames before `frame`, oldest first: inputs[k] is frame
    // frame - inputs.size() + k.
    std::vector<std::array<uint32_t, 4>> inputs;
};

// The file's contents: one compact JSON object.
std::string text(const Record& record);
// Writes the record as "<date>-<time>-frame<frame>.json" (UTC) into `folder`, made if missing,
// then removes the oldest files beyond KeptFiles. The path written, or empty when it could not be.
std::filesystem::path write(const std::filesystem::path& folder, const Record& record);
} // namespace DesyncDump
