/*
 * Writes replays as files in the save folder, lists them newest first, and removes the oldest
 * beyond a kept count read from a settings file. Each name comes from the replay's date digits and
 * kind, so sorting the paths in reverse puts the newest first. save relies on that order when it
 * picks which files to remove.
 */
#include "fight/replay_folder.h"

#include "platform/file_io.h"
#include "platform/json_fields.h"
#include "services/paths.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// "2026-12-14T19:40:05Z" and "local" give "20261214-194005-local".
std::string stemOf(const Replay& replay) {
    // Keeps only the date's digits and adds a dash when the T separator follows the eighth digit.
    // The kind is appended after that.
    std::string stamp;
    for (const char c : replay.date) {
        if (c >= '0' && c <= '9') stamp += c;
        if (stamp.size() == 8 && c == 'T') stamp += '-';
    }
    return stamp + "-" + replay.kind;
}

// list is newest first, so every file from index `keep` on is older than the kept ones. Removal
// errors go into `error` and are ignored.
void removeOldest(int keep) {
    std::vector<fs::path> files = ReplayFolder::list();
    std::error_code error;
    for (size_t i = static_cast<size_t>(keep); i < files.size(); i++)
        fs::remove(files[i], error);
}
} // namespace

fs::path ReplayFolder::folder() {
    return Paths::saveFile("replays");
}

int ReplayFolder::keep() {
    int32_t keep = DefaultKeep;
    const std::optional<std::string> text = readWholeFile(Paths::saveFile("replays.json"));
    if (!text) return keep;
    const nlohmann::json settings = nlohmann::json::parse(*text, nullptr, false);
    if (settings.is_object()) JsonField::readInt(settings, "keep", keep);
    // Any value outside 1 to MaxKeep, such as 0, falls back to DefaultKeep.
    return keep >= 1 && keep <= MaxKeep ? keep : DefaultKeep;
}

fs::path ReplayFolder::save(const Replay& replay) {
    std::error_code error;
    fs::create_directories(folder(), error);
    const std::string bytes = replay.saveToBytes();
    // Two matches ended in the same second: "~" sorts after the extension's dot, so the later
    // file still sorts after the earlier one.
    fs::path path = folder() / (stemOf(replay) + Extension);
    for (int n = 1; fs::exists(path, error) && n < 100; n++)
        path = folder() / (stemOf(replay) + "~" + std::to_string(n) + Extension);
    if (bytes.empty() || !writeFileAtomically(path, bytes)) {
        reportFileProblem(path, "the replay could not be written");
        return {};
    }
    // Old files are trimmed only after a successful write, so the new file counts among the kept
    // ones.
    removeOldest(keep());
    return path;
}

std::vector<fs::path> ReplayFolder::list() {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == Extension) files.push_back(it->path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a > b; });
    return files;
}
