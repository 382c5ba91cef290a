// The store's settings: the four seats' button bindings and the video settings.
#include "services/file_io.h"
#include "services/save.h"

#include <SFML/Window/VideoMode.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace {
constexpr int Seats = 4;
const char* const VideoFile = "save/video.json";
constexpr int64_t MaxWindowSide = 32767;

std::string seatFile(int seat) {
    return "save/input" + std::to_string(seat) + ".json";
}

Button::Config defaultBindings(int seat) {
    Button::Config config;
    if (seat == 0) {
        config.index = 8;
        const int keys[Button::Total] = {22, 18, 0, 3, 20, 9, 8, 14, 48};
        std::copy(std::begin(keys), std::end(keys), config.button);
    } else if (seat == 1) {
        config.index = 8;
        const int keys[Button::Total] = {73, 74, 71, 72, 79, 76, 80, 81, 58};
        std::copy(std::begin(keys), std::end(keys), config.button);
    }
    return config;
}
} // namespace

void SaveManager::loadButtonConfig(int seat) {
    if (seat < 0 || seat >= Seats) return;
    if (seat <= 1) buttonConfigs[seat] = defaultBindings(seat);
    buttonConfigs[seat].loadFromFile(seatFile(seat));
}

void SaveManager::saveButtonConfig(int seat, Button::Config config) {
    if (seat < 0 || seat >= Seats) return;
    buttonConfigs[seat] = config;
    config.saveToFile(seatFile(seat));
}

Button::Config SaveManager::getButtonConfig(int seat) {
    if (seat < 0 || seat >= Seats) return {};
    // A seat without a controller may be one that was never loaded.
    if (buttonConfigs[seat].index == -1) loadButtonConfig(seat);
    return buttonConfigs[seat];
}

void SaveManager::loadVideoConfig() {
    // The best full-screen mode comes first; a display that reports none falls back to the desktop.
    const std::vector<sf::VideoMode>& modes = sf::VideoMode::getFullscreenModes();
    const sf::VideoMode best = modes.empty() ? sf::VideoMode::getDesktopMode() : modes.front();
    width = static_cast<int32_t>(best.width);
    height = static_cast<int32_t>(best.height);
    displayMode = 2;
    vsync = true;

    const std::optional<std::string> text = readWholeFile(VideoFile);
    if (!text) return;
    const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return;
    auto takeInteger = [&document](const char* key, int32_t& field, int64_t lowest, int64_t highest) {
        const auto member = document.find(key);
        if (member == document.end() || !member->is_number_integer()) return;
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
    const auto member = document.find("vsync");
    if (member != document.end() && member->is_boolean()) vsync = member->get<bool>();
}

void SaveManager::saveVideoConfig() {
    nlohmann::json document = nlohmann::json::object();
    document["width"] = width;
    document["height"] = height;
    document["displayMode"] = displayMode;
    document["vsync"] = vsync;
    writeFileAtomically(VideoFile, document.dump());
}
