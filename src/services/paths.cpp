/*
 * Decides the data and save folders from where the running binary sits: an absolute binary with an
 * installed data folder beside it gets the installed layout, anything else the checkout's data and
 * save. current() decides once, prepares a new save folder and prints any problem, and the other
 * functions build file paths from its answer.
 */
#include "services/paths.h"

#include <cstdlib>
#include <iostream>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Paths {

Folders locate(const fs::path& executable, const char* xdgDataHome, const char* home) {
    Folders folders;
    std::error_code error;
    // lexically_normal folds the .. away: /usr/games/skirmora gives /usr/share/games/skirmora.
    const fs::path installed = (executable.parent_path() / InstalledDataFromBinary).lexically_normal();
    if (executable.empty() || !executable.is_absolute() || !fs::is_directory(installed, error)) {
        folders.data = "data";
        folders.save = "save";
        return folders;
    }
    folders.installed = true;
    folders.data = installed;
    folders.fighters = installed / "fighters";
    if (xdgDataHome != nullptr && fs::path(xdgDataHome).is_absolute())
        folders.save = fs::path(xdgDataHome) / "skirmora";
    else if (home != nullptr && *home != '\0')
        folders.save = fs::path(home) / ".local/share/skirmora";
    else
        // Nowhere that belongs to the player: saves go where they go in a checkout.
        folders.save = "save";
    return folders;
}

std::string prepare(const Folders& folders) {
    if (!folders.installed) return {};
    std::error_code error;
    // An existing save folder is left untouched; if the existence check itself fails, its error is
    // returned and nothing is created.
    if (fs::exists(folders.save, error)) return {};
    if (error) return folders.save.string() + ": " + error.message();
    fs::create_directories(folders.save.parent_path(), error);
    if (!error) fs::create_directory(folders.save, error);
    if (error) return folders.save.string() + ": cannot create the save folder (" + error.message() + ")";
    // Fighters and settings are the player's alone.
    fs::permissions(folders.save, fs::perms::owner_all, error);
    std::string problems;
    // Only regular .json files are copied and existing ones are kept; a failed copy is added to
    // the list and the loop goes on, while a failing listing stops it.
    for (fs::directory_iterator it(folders.fighters, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().extension() != ".json") continue;
        std::error_code copyError;
        fs::copy_file(it->path(), folders.save / it->path().filename(), fs::copy_options::skip_existing,
                      copyError);
        if (copyError)
            problems +=
                (problems.empty() ? "" : "; ") + it->path().filename().string() + ": " + copyError.message();
    }
    if (error) return folders.fighters.string() + ": no ready-made fighters (" + error.message() + ")";
    if (!problems.empty()) return folders.save.string() + ": ready-made fighters not copied: " + problems;
    return {};
}

namespace {
fs::path runningBinary() {
    std::error_code error;
    // /proc/self/exe names the binary by its absolute path; on failure the empty path makes locate
    // choose the checkout layout.
    const fs::path binary = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : binary;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}
} // namespace

const Folders& current() {
    // Built once, on the first call; a problem from prepare is printed, but the game still runs
    // with these folders.
    static const Folders folders = [] {
        const std::string home = homeFolder();
        Folders found = locate(runningBinary(), std::getenv("XDG_DATA_HOME"), home.c_str());
        if (const std::string problem = prepare(found); !problem.empty()) std::cerr << problem << "\n";
        return found;
    }();
    return folders;
}

const fs::path& dataFolder() {
    return current().data;
}

fs::path saveFile(const std::string& name) {
    return current().save / name;
}

fs::path dataFile(const fs::path& path) {
    return dataFile(path, dataFolder());
}

fs::path dataFile(const fs::path& path, const fs::path& folder) {
    auto part = path.begin();
    // Only a path whose first component is exactly data is mapped: data/moves/Jab.json becomes the
    // folder's moves/Jab.json, while ./data/x or /data/x come back unchanged.
    if (part == path.end() || *part != "data") return path;
    fs::path file = folder;
    for (++part; part != path.end(); ++part)
        file /= *part;
    return file;
}

} // namespace Paths
