#pragma once
// A throw-away working directory for tests of the store: the store reads data/ and save/
// relative to the working directory, so each test builds its own and leaves the real one alone.

#include <SFML/Graphics/Color.hpp>

#include <filesystem>
#include <string>

class StoreWorkDir {
public:
    // Creates the directory with an empty save/ whose address service points at a closed
    // loopback port, and makes it the working directory.
    StoreWorkDir();
    // Restores the previous working directory and removes everything made here.
    ~StoreWorkDir();
    StoreWorkDir(const StoreWorkDir&) = delete;
    StoreWorkDir& operator=(const StoreWorkDir&) = delete;

    const std::filesystem::path& root() const { return rootPath; }

private:
    std::filesystem::path rootPath;
    std::filesystem::path previous;
};

// Writes `text` to `path`, creating its directories.
void writeTextFile(const std::filesystem::path& path, const std::string& text);
// A real PNG of one colour.
void writePng(const std::filesystem::path& path, unsigned width, unsigned height, sf::Color color);
// A real mono 22050 Hz sound file (format from the extension) of a sine tone.
void writeTone(const std::filesystem::path& path, float seconds, float frequency);
// The text of a move file: `frames` keyframes with one hit and one hurt box each.
std::string moveFileText(const std::string& category, int frames = 1);
