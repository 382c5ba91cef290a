#pragma once
// A player's fighter: the clothing worn with a tint each, the animation in each of the 42
// move slots and the input motion of each custom slot. Its text form is compact sorted JSON,
// used by the saved fighter slots and by the lobby messages.

#include "model/move.h"

#include <functional>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Animation;

struct PlayerConfig {
    struct Cloth {
        std::string name;
        int32_t r = 128;
        int32_t g = 128;
        int32_t b = 128;
        bool operator==(const Cloth&) const = default;
    };

    std::vector<Cloth> clothes;
    std::array<std::string, Move::Total> moves;
    std::array<std::string, Move::Total> motions;

    // Limits of the text form, which other players send: far beyond any real fighter.
    static constexpr std::size_t MaxTextSize = 16 * 1024;
    static constexpr std::size_t MaxClothes = 32;

    std::string saveToText() const;
    // Merges the text over this configuration. Text that is not a JSON object, is longer than
    // MaxTextSize or wears more than MaxClothes pieces changes nothing and answers false.
    bool loadFromText(const std::string& text);
    // Writes atomically: the file is replaced whole or left as it was. False when it was not
    // written.
    bool saveToFile(std::string path) const;
    // loadFromText of the file's content. False when the file is missing (`problem` stays
    // empty) or cannot be taken (`problem`, when given, says why); nothing changes then.
    bool loadFromFile(std::string path, std::string* problem = nullptr);
    // Finds an animation by name (the store's look-up); null when there is none.
    using AnimationSource = std::function<const Animation*(const std::string&)>;
    // Price in points, looking the custom slots' animations up through `animations`.
    int calculatePoints(const AnimationSource& animations) const;

    bool operator==(const PlayerConfig&) const = default;
};
