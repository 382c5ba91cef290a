/*
 * Test fixture files: a temporary working directory that the store resolves data/ and save/
 * against, plus writers for the text, PNG, tone and move files that tests put into it. The
 * constructor switches into the new directory and the destructor switches back before deleting it.
 */
#include "support/store_workdir.h"

#include <SFML/Audio/SoundBuffer.hpp>
#include <SFML/Graphics/Image.hpp>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

// previous is captured before the directory changes. mkdtemp replaces the XXXXXX in place, which
// is why it gets a mutable buffer.
StoreWorkDir::StoreWorkDir() : previous(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "skirmora-store-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    rootPath = pattern;
    fs::current_path(rootPath);
    // Seeds the address service file with a loopback URL on port 1.
    writeTextFile("save/addressService", "https://127.0.0.1:1/\n");
}

// The error_code overloads keep the destructor from throwing. Removal is still attempted if
// restoring the old directory fails.
StoreWorkDir::~StoreWorkDir() {
    std::error_code error;
    fs::current_path(previous, error);
    fs::remove_all(rootPath, error);
}

void writeTextFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // Writes through a temporary stream; unlike writePng and writeTone, a failed write is not
    // reported.
    std::ofstream(path, std::ios::binary) << text;
}

void writePng(const fs::path& path, unsigned width, unsigned height, sf::Color color) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    sf::Image image;
    image.create(width, height, color);
    if (!image.saveToFile(path.string())) throw std::runtime_error("cannot write " + path.string());
}

void writeTone(const fs::path& path, float seconds, float frequency) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    constexpr unsigned Rate = 22050;
    // The sample count is truncated, so 0.5 s gives 11025 samples. Amplitude 8000 stays inside
    // int16, and 6.2831853 is 2π.
    std::vector<int16_t> samples(static_cast<size_t>(seconds * Rate));
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] =
            static_cast<int16_t>(8000 * std::sin(6.2831853f * frequency * static_cast<float>(i) / Rate));
    sf::SoundBuffer buffer;
    if (!buffer.loadFromSamples(samples.data(), samples.size(), 1, Rate) || !buffer.saveToFile(path.string()))
        throw std::runtime_error("cannot write " + path.string());
}

// Each frame has 19 joints whose x shifts by 0.25 per frame. Only the last frame is cancellable,
// and only the first names the sound hit_light.
std::string moveFileText(const std::string& category, int frames) {
    using nlohmann::json;
    json keyFrames = json::array();
    for (int k = 0; k < frames; k++) {
        json joints = json::array();
        for (int j = 0; j < 19; j++)
            joints.push_back({{"x", 1.5 * j + 0.25 * k}, {"y", 40.0 - 2.0 * j}});
        keyFrames.push_back({
            {"duration", 3},
            {"cancel", k == frames - 1},
            {"sound", k == 0 ? "hit_light" : ""},
            {"impulse", {{"x", 0.5}, {"y", 0.0}}},
            {"joints", joints},
            {"order", {0, 1, 2, 3, 4, 5}},
            {"hitBoxes",
             {{{"x", 10.0},
               {"y", 30.0},
               {"w", 12.5},
               {"h", 8.0},
               {"damage", 40},
               {"hitStun", 12},
               {"blockStun", 8},
               {"knockdown", false},
               {"force", {{"x", 2.0}, {"y", 1.0}}}}}},
            {"hurtBoxes", {{{"x", -8.0}, {"y", 0.0}, {"w", 16.0}, {"h", 60.0}, {"armour", 0}}}},
        });
    }
    // dump() with no indent produces compact text.
    return json{{"category", category}, {"customFrom", ""}, {"keyFrames", keyFrames}}.dump();
}
