#pragma once
// A recorded match: what it takes to play it again exactly, and what it takes to tell whether it
// still plays the same. A match is decided by its fighters, its parameters and its inputs, so a
// replay holds those (every fighter's whole configuration text, so it plays after a fighter was
// edited or deleted), the fingerprint of the move data it was played with, and the snapshot
// checksum every ChecksumInterval frames.
//
// On disk: the line "skirmora-replay", then a zlib stream of one compact sorted JSON document.
// Inputs are kept per fighter as runs [word, count, word, count, ...], since a fighter's buttons
// stay the same for many frames; deflate then shrinks the runs and the configurations.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Replay {
    static constexpr int32_t FormatVersion = 1;
    static constexpr int ChecksumInterval = 60;
    // Refused beyond these: far past any real match, well below what could stall the game.
    static constexpr std::size_t MaxFileBytes = 4 * 1024 * 1024;
    static constexpr std::size_t MaxDocumentBytes = 32 * 1024 * 1024;
    static constexpr int64_t MaxFrames = 60 * 60 * 60 * 4; // four hours
    static constexpr const char* Magic = "skirmora-replay\n";

    // Kinds of match, as the header names them.
    static constexpr const char* Local = "local";
    static constexpr const char* Online = "online";

    struct Fighter {
        std::string config; // the fighter's configuration text
        int32_t seat = -1;
        int32_t team = -1;
        int32_t cpuLevel = 0; // 0: a player; 1-8: the computer at that level
        bool operator==(const Fighter&) const = default;
    };

    int32_t format = FormatVersion;
    std::string gameVersion;
    uint64_t fingerprint = 0;
    std::string date; // UTC, ISO 8601: 2026-12-14T19:40:00Z
    std::string kind = Local;
    int32_t roundsToWin = 3;
    int32_t roundTime = 99;
    std::vector<Fighter> fighters;
    // 0 or 1 (the winning team), 2 (a draw), or -1 when the match was left before its end.
    int32_t winner = -1;
    // Frame-major: inputs[frame * fighters.size() + fighter] is that fighter's button word.
    std::vector<uint32_t> inputs;
    // checksums[k] is the snapshot checksum after (k + 1) * ChecksumInterval steps.
    std::vector<uint64_t> checksums;

    int64_t frames() const;
    uint32_t input(int64_t frame, int fighter) const;

    std::string saveToBytes() const;
    // Replaces this replay with the one in `bytes`; a file that is not a whole, consistent replay
    // changes nothing, answers false and says why in `problem`.
    bool loadFromBytes(std::string_view bytes, std::string& problem);
    // The document inside the zlib stream; loadFromBytes reads it once inflated.
    bool loadFromDocument(std::string_view document, std::string& problem);
    std::string saveToDocument() const;

    bool loadFromFile(const std::string& path, std::string& problem);

    bool operator==(const Replay&) const = default;
};
