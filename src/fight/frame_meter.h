#pragma once
// The frame meter of training mode: one cell per frame for each of two fighters, saying what the
// fighter was doing on that frame, and the frame advantage of the last exchange. It reads the
// match after each step and keeps its own history; nothing of it is in the match snapshot.
//
// An exchange starts on the first frame on which either fighter is busy and ends on the first
// frame on which both are free again; a new exchange clears the meter. Frames on which every
// fighter stood in hit stop are left out, as nothing moved. The advantage is the number of
// frames the second fighter became free after the first: +3 means the first could act 3 frames
// sooner.

#include "fight/player.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class Game;

namespace FrameKind {
enum : uint8_t { Free, Startup, Active, Recovery, HitStun, BlockStun, Total };
extern const char* const String[Total + 1];
} // namespace FrameKind

struct FrameCell {
    uint8_t kind = FrameKind::Free;
    // No hurt box on this frame: nothing could hit the fighter.
    bool invulnerable = false;
    bool operator==(const FrameCell&) const = default;
};

class FrameMeter {
public:
    static constexpr int Cells = 120;

    // What `fighter` is doing on the frame it shows now.
    static FrameCell classify(const Player& fighter);

    // Reads fighters 0 and 1 of the match after a step.
    void record(const Game& game);
    // Reads two fighters after a step.
    void record(const Player& first, const Player& second);
    void clear();

    // Cells of the current (or last) exchange, oldest first; the first cells scroll away once an
    // exchange is longer than the meter.
    int length() const { return count; }
    FrameCell cell(int fighter, int index) const;
    // The first fighter's advantage at the end of the last exchange, once it has ended.
    std::optional<int> advantage() const { return lastAdvantage; }
    // The text of an advantage: "+3", "−4" (a true minus sign) or "0".
    static std::string advantageText(int frames);

private:
    std::array<std::array<FrameCell, Cells>, 2> cells{};
    int start = 0; // ring position of the oldest cell
    int count = 0; // cells in the ring
    bool running = false;
    int64_t frame = 0;                  // frames recorded in this exchange
    std::array<int64_t, 2> freeSince{}; // frame on which each fighter's current free run began
    std::optional<int> lastAdvantage;
};
