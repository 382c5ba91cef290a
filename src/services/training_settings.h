#pragma once
// What training mode remembers between sessions, kept in save/training.json: which overlays
// show, how the dummy behaves, and the three recordings the dummy plays back. Recordings are
// stored relative to the dummy's facing (bit 2 is "back", bit 3 "forward"), so a recording
// made on the left side plays the same moves from the right.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TrainingSettings {
    enum Stance : int32_t { Stand, Crouch, Jump, StanceCount };
    enum Guard : int32_t { NoGuard, GuardAll, GuardAfterFirstHit, GuardRandom, GuardCount };
    // What the dummy does the moment it leaves block stun or finishes getting up.
    enum Reaction : int32_t { DoNothing, DoMove, DoRecording, ReactionCount };
    enum Control : int32_t { Idle, Computer, Playback, ControlCount };

    static constexpr int RecordingSlots = 3;
    // Ten seconds at 60 frames a second.
    static constexpr int RecordingFrames = 600;
    // playbackSlot value that draws one of the recorded slots each time.
    static constexpr int32_t RandomSlot = -1;
    // dummySlot value that draws one of the saved fighters for each session.
    static constexpr int32_t RandomFighter = -1;

    // Overlays.
    bool boxes = true;
    bool inputs = true;
    bool frameMeter = true;
    bool combo = true;
    bool moveData = true;

    // The dummy.
    int32_t dummySlot = RandomFighter;
    int32_t stance = Stand;
    int32_t guard = NoGuard;
    int32_t reaction = DoNothing;
    int32_t reactionMove = 17; // a custom move slot of the dummy's fighter (Move::Custom00)
    int32_t control = Idle;
    int32_t cpuLevel = 4;
    int32_t playbackSlot = 0;
    bool playbackLoop = true;

    std::array<std::vector<uint32_t>, RecordingSlots> recordings;

    bool operator==(const TrainingSettings&) const = default;

    // Layers the file's members of the right kind and range over this object; false when the file
    // is missing or not a JSON object, and then `problem` (when given) says why, or stays empty
    // for a missing file.
    bool loadFromFile(const std::filesystem::path& path, std::string* problem = nullptr);
    // Compact sorted JSON, replacing the file whole; false when nothing was written.
    bool saveToFile(const std::filesystem::path& path) const;
    std::string saveToText() const;
};
