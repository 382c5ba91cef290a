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
    // The fighter's own name, written only when it has one: readers that predate it skip the key.
    std::string name;

    // Limits of the text form, which other players send: far beyond any real fighter.
    static constexpr std::size_t MaxTextSize = 16 * 1024;
    static constexpr std::size_t MaxClothes = 32;
    // A fighter text nests fighter, clothes, cloth: three levels.
    static constexpr int MaxNesting = 8;
    // The points a fighter may use.
    static constexpr int PointBudget = 30;
    // Longer names, which peers may send, are cut to this many bytes.
    static constexpr std::size_t MaxNameSize = 24;

    // The name to show: `name` with its ends trimmed, or "" for a fighter without one.
    std::string getName() const;

    std::string saveToText() const;
    // Merges the text over this configuration. Text that is not a JSON object, is longer than
    // MaxTextSize, nests deeper than MaxNesting or wears more than MaxClothes pieces changes
    // nothing and answers false. Colours are clamped to 0-255. `problem`, when given, says why a
    // text was refused, or that a colour was clamped (answering true then); "" otherwise.
    bool loadFromText(const std::string& text, std::string* problem = nullptr);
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
    // What the player must really do for a motion, which is what its price follows: each change
    // of direction and each press. Neutral digits and frame bars (standing still writes them) are
    // not counted, nor a direction digit repeating the last one counted (a row of one digit must
    // not cheapen a move), nor the letters a press brings along (a press writes every held button
    // with it, in A B C D P order, so "ABCDP" is one press however it is joined), nor anything the
    // input buffer never holds.
    static int motionEffort(const std::string& motion);

    bool operator==(const PlayerConfig&) const = default;
};
