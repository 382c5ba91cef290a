#pragma once
// The replay folder, save/replays: one file per match, named after its start time so the names
// sort oldest first. The number of replays kept is a setting (save/replays.json, {"keep": N});
// once a new replay would pass it, the oldest ones are removed.

#include "fight/replay.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ReplayFolder {
inline constexpr int DefaultKeep = 100;
inline constexpr int MaxKeep = 10000;
inline constexpr const char* Extension = ".replay";

std::filesystem::path folder();
// The setting, DefaultKeep when the file is missing or does not hold 1 to MaxKeep.
int keep();
// Writes the replay as a new file and removes the oldest beyond keep(). The file written, or
// empty when it could not be (said on standard error).
std::filesystem::path save(const Replay& replay);
// The replay files, newest first.
std::vector<std::filesystem::path> list();
} // namespace ReplayFolder
