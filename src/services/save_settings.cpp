// The store's settings: the four seats' button bindings, the video settings and training mode's.
#include "platform/file_io.h"
#include "platform/json_fields.h"
#include "services/paths.h"
#include "services/save.h"

#include <SFML/Window/VideoMode.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace {
constexpr int Seats = 4;
constexpr int64_t MaxWindowSide = 32767;

std::filesystem::path seatFile(int seat) {
    return Paths::saveFile("input" + std::to_string(seat) + ".json");
}

} // namespace

SaveManager::FileStamp SaveManager::stampOf(const std::filesystem::path& path) {
    struct stat info {};
    FileStamp stamp;
    if (::stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.size = info.st_size;
    stamp.modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
    stamp.inode = info.st_ino;
    return stamp;
}

void SaveManager::loadButtonConfig(int seat) {
    if (seat < 0 || seat >= Seats) return;
    // Taken before reading: a change made while the file is read is seen next time.
    seatStamps[seat] = stampOf(seatFile(seat));
    if (seat <= 1) buttonConfigs[seat] = Button::defaultConfig(seat);
    std::string problem;
    if (!buttonConfigs[seat].loadFromFile(seatFile(seat), &problem) && !problem.empty())
        reportFileProblem(seatFile(seat), problem + "; the seat keeps its default bindings");
}

bool SaveManager::saveButtonConfig(int seat, Button::Config config) {
    if (seat < 0 || seat >= Seats) return false;
    buttonConfigs[seat] = config;
    const bool written = config.saveToFile(seatFile(seat));
    seatStamps[seat] = stampOf(seatFile(seat));
    return written;
}

Button::Config SaveManager::getButtonConfig(int seat) {
    if (seat < 0 || seat >= Seats) return {};
    // A seat without a controller may be one whose file the player is still writing: it is
    // read again, but only once the file has changed since the last read.
    if (buttonConfigs[seat].index == -1 && seatStamps[seat] != stampOf(seatFile(seat)))
        loadButtonConfig(seat);
    return buttonConfigs[seat];
}

void SaveManager::setDefaultWindowSize() {
    // The best full-screen mode comes first; a display that reports none falls back to the desktop.
    const std::vector<sf::VideoMode>& modes = sf::VideoMode::getFullscreenModes();
    const sf::VideoMode best = modes.empty() ? sf::VideoMode::getDesktopMode() : modes.front();
    width = static_cast<int32_t>(best.width);
    height = static_cast<int32_t>(best.height);
}

void SaveManager::loadVideoConfig() {
    setDefaultWindowSize();
    displayMode = 2;
    vsync = true;

    const std::filesystem::path videoFile = Paths::saveFile("video.json");
    const FileRead read = readFile(videoFile, FileLimit::Settings);
    if (!read) {
        if (read.status != FileRead::Missing)
            reportFileProblem(videoFile, read.reason() + "; using the default video settings");
        return;
    }
    const nlohmann::json document = nlohmann::json::parse(read.text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        reportFileProblem(videoFile, "not a JSON object; using the default video settings");
        return;
    }
    auto takeInteger = [&document](const char* key, int32_t& field, int64_t lowest, int64_t highest) {
        const nlohmann::json* member = JsonField::find(document, key);
        if (!member || !member->is_number_integer()) return;
        // Unsigned values past the signed range are out of every range below.
        const int64_t value = member->is_number_unsigned() && member->get<uint64_t>() > INT64_MAX
                                  ? INT64_MAX
                                  : member->get<int64_t>();
        if (value >= lowest && value <= highest) field = static_cast<int32_t>(value);
    };
    // X refuses to create a window of no size and ends the program, so such sizes keep the
    // defaults; X coordinates are 16-bit.
    takeInteger("width", width, 1, MaxWindowSide);
    takeInteger("height", height, 1, MaxWindowSide);
    // Out-of-range modes are kept: the window treats them as full screen.
    takeInteger("displayMode", displayMode, INT32_MIN, INT32_MAX);
    JsonField::readBool(document, "vsync", vsync);
}

bool SaveManager::saveVideoConfig() {
    nlohmann::json document = nlohmann::json::object();
    document["width"] = width;
    document["height"] = height;
    document["displayMode"] = displayMode;
    document["vsync"] = vsync;
    return writeFileAtomically(Paths::saveFile("video.json"), document.dump());
}

void SaveManager::loadTrainingConfig() {
    training = TrainingSettings();
    const std::filesystem::path file = Paths::saveFile("training.json");
    std::string problem;
    if (!training.loadFromFile(file, &problem) && !problem.empty())
        reportFileProblem(file, problem + "; using the default training settings");
}

bool SaveManager::saveTrainingConfig() {
    return training.saveToFile(Paths::saveFile("training.json"));
}
