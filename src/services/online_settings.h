#pragma once
// What online play remembers between sessions, kept in save/online.json: how many frames a match
// holds this player's input back, and which STUN server tells the game its outside address. Read when a match
// starts and by the options screen, so a change there counts from the next match on.

#include <cstdint>
#include <filesystem>
#include <string>

struct OnlineSettings {
    // inputDelay's value for "choose it from the round trip to the other players", written "auto".
    static constexpr int32_t AutoDelay = -1;
    static constexpr int32_t MaxDelay = 4;

    int32_t inputDelay = AutoDelay; // AutoDelay, or 0 to MaxDelay frames
    // "host:port" or "host" (port DefaultStunPort); "" asks the lobby's host on that port.
    std::string stunServer;
    static constexpr uint16_t DefaultStunPort = 3478;
    // At most this long: a host name and a port.
    static constexpr size_t MaxStunServerBytes = 255;

    // save/online.json of the save folder.
    static std::filesystem::path file();
    // The settings of the save folder: defaults for a missing file, and for a broken one, which
    // is named on standard error.
    static OnlineSettings load();

    // Layers the file's members of the right kind and range over this object; false when the file
    // is missing or not a JSON object, and then `problem` (when given) says why, or stays empty
    // for a missing file.
    bool loadFromFile(const std::filesystem::path& path, std::string* problem = nullptr);
    // Compact sorted JSON, replacing the file whole; false when nothing was written.
    bool saveToFile(const std::filesystem::path& path) const;
    std::string saveToText() const;
};
