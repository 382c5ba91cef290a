#pragma once
// Plays a replay's inputs into a match of its own fighters, one step at a time, and compares
// every stored checksum with the replayed match as it passes it. The first checksum that differs
// is kept: from there on, the replay no longer shows the match that was recorded.

#include "fight/game_state.h"
#include "fight/replay.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ReplayPlayback {
public:
    // Where the replayed match stopped matching the recorded one: the first frame not covered by
    // a matching checksum, its round (as the replayed match counts them) and its frame in that
    // round.
    struct Mismatch {
        int64_t frame = 0;
        int32_t round = 0;
        int64_t roundFrame = 0;
        // "this replay no longer matches from round R, frame F"
        std::string text() const;
    };

    // Sets the match up from the replay (which must outlive this); false, with `problem`, when a
    // fighter's configuration cannot be read.
    bool start(const Replay& replay, std::string& problem);
    // Steps frame frame(); false (and nothing done) at the end of the replay.
    bool step();
    int64_t frame() const { return current; }
    int64_t frames() const { return source->frames(); }
    bool atEnd() const { return current >= source->frames(); }
    // The match takes a snapshot made at `frame` by this playback (a rewind or a jump).
    void restore(const Game::SaveState& snapshot, int64_t frame);
    // Whether the fighters resolve to the move data they were recorded with.
    bool fingerprintMatches() const;

    Game& game() { return *match; }
    const Game& game() const { return *match; }
    std::optional<Mismatch> mismatch;

private:
    const Replay* source = nullptr;
    std::unique_ptr<Game> match;
    int64_t current = 0;
    // The last frame a checksum vouched for, with its round.
    Mismatch verified;
    int32_t round = 0;
    int64_t roundStart = 0;
};

// The whole replay played without a window: whether it still matches, how fast it ran, where it
// ended.
struct ReplayCheck {
    bool fingerprintMatches = true;
    std::optional<ReplayPlayback::Mismatch> mismatch;
    int64_t frames = 0;
    double framesPerSecond = 0;
    Game::SaveState final{};
    int32_t winner = -1; // as Replay::winner, from the replayed match
};
// False, with `problem`, when the replay cannot be set up.
bool checkReplay(const Replay& replay, ReplayCheck& check, std::string& problem);
