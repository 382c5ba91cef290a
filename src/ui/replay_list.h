#pragma once
// "Replays": the recorded matches, newest first, with their date, kind, fighters, winner and
// length; a replay whose move data has changed since it was recorded says so before it is
// played. B (or Enter, or a click) watches one, Delete removes it.

#include "fight/replay.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace ReplayList {
struct Entry {
    std::filesystem::path path;
    Replay replay;
    std::string problem; // why the file cannot be read; empty when it can
    bool movesChanged = false;
};

// Every file of the replay folder, newest first.
std::vector<Entry> load();
// What a row shows: date, kind, fighters, winner, length and the move-data note.
inline constexpr int Columns = 6;
std::array<std::string, Columns> describe(const Entry& entry);

// The screen; returns when it is left or the window closes.
void run();
} // namespace ReplayList
