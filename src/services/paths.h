#pragma once
// Where the game finds its data set and keeps the player's files: the one place that decides it.
//
// Run from a checkout (the binary of a build folder), both are folders of the working directory,
// data/ and save/, as they always were. Installed (the binary sits in an install tree beside
// share/games/skirmora, as /usr/games/skirmora does), the data set is that installed folder and
// saves, settings and replays go to $XDG_DATA_HOME/skirmora, or ~/.local/share/skirmora, which
// is created on first run and seeded with the ready-made fighters then only. The decision
// follows the binary, not the working directory: an installed game started in a folder that
// happens to hold a data/ never reads it or writes a save/ there.
//
// Asset paths inside the game keep their data/ form (data/moves/Jab.json): it is what the store
// checks names from peers against, and dataFile() turns it into the file on disk.

#include <filesystem>
#include <string>

namespace Paths {

struct Folders {
    std::filesystem::path data;
    std::filesystem::path save;
    // The ready-made fighters copied into a new save folder; empty in a checkout, whose set-up
    // seeds runtime/save itself.
    std::filesystem::path fighters;
    bool installed = false;
};

// The installed data folder relative to the folder of the installed binary (games/ beside
// share/, whatever the prefix). The packaging installs to match.
inline constexpr const char* InstalledDataFromBinary = "../share/games/skirmora";

// The folders for a binary at `executable` (an absolute path) and the given environment
// ($XDG_DATA_HOME and the home folder, either may be null or empty). A relative $XDG_DATA_HOME
// is ignored, as the XDG base directory rules say.
Folders locate(const std::filesystem::path& executable, const char* xdgDataHome, const char* home);

// Creates the save folder of an installed game (owner only) and copies the ready-made fighters
// into it, when it does not exist yet; an existing folder, such as one moved over from a
// checkout, is left as it is. Empty on success, else what went wrong.
std::string prepare(const Folders& folders);

// This process's folders, decided and prepared on first use (the store asks before main).
const Folders& current();

const std::filesystem::path& dataFolder();
// A file of the save folder, such as saveFile("video.json").
std::filesystem::path saveFile(const std::string& name);
// The file on disk for an asset path in its data/ form; other paths are returned unchanged.
std::filesystem::path dataFile(const std::filesystem::path& path);
// The same for a data set in `folder`.
std::filesystem::path dataFile(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace Paths
