#pragma once
// Moves as keyframe animations: each keyframe poses the whole skeleton and carries the boxes,
// impulse, cancel window and sound that are live while it is shown. Positions are in the
// fighter's own frame for a fighter facing positive x.

#include "model/move.h"
#include "model/skeleton.h"
#include "platform/math.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct HitBox {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    Vector2 force;
    int32_t damage = 0;
    int32_t hitStun = 0;
    int32_t blockStun = 0;
    bool knockdown = false;

    operator Rectangle() const { return {x, y, w, h}; }
    bool operator==(const HitBox&) const = default;
};

struct HurtBox {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    int32_t armour = 0;

    operator Rectangle() const { return {x, y, w, h}; }
    bool operator==(const HurtBox&) const = default;
};

struct Frame {
    int32_t duration = 1;
    Skeleton skeleton;
    Vector2 impulse;
    bool cancel = false;
    std::string sound;
    std::vector<HitBox> hitBoxes;
    std::vector<HurtBox> hurtBoxes;
};

class Animation {
public:
    std::string name;
    int32_t category = MoveCategory::Normal;
    std::array<bool, MoveCategory::Total> from{};
    std::string customFrom;
    std::vector<Frame> keyFrames;

    // Where a game frame falls: the current keyframe (-1 when none is current) and its start.
    struct Position {
        int index = -1;
        int start = 0;
        int frame = 0; // the game frame after clamping
    };

    int getKeyFrameCount() const { return static_cast<int>(keyFrames.size()); }
    Frame& getKeyFrame(int index) { return keyFrames[index]; }
    const Frame& getKeyFrame(int index) const { return keyFrames[index]; }
    void insertKeyFrame(int index, Frame frame);
    void removeKeyFrame(int index);
    void swapKeyFrame(int a, int b);

    int32_t getFrameCount() const;
    // The sampled frame for a game frame: a new value (copies the box lists).
    Frame getFrame(int frame) const;

    // Allocation-free parts of getFrame for the simulation's hot path.
    Position locate(int frame) const;
    // The interpolated pose of getFrame(frame).skeleton.
    Skeleton getPose(int frame) const;
    // getFrame(frame).cancel and getFrame(frame).sound, without copying the keyframe.
    bool getCancel(int frame) const;
    const std::string& getSound(int frame) const;

    int32_t getStartup() const;
    int32_t getDamage() const;
    int32_t getOnHit() const;
    int32_t getOnBlock() const;

    // Limits of a move file, far beyond any real move: more is refused as damage.
    static constexpr size_t MaxKeyFrames = 256;
    static constexpr size_t MaxBoxes = 32; // hit boxes, and hurt boxes, of one keyframe

    // False for a file that is missing, not a regular file, too large, does not parse, has the
    // wrong shape, exceeds the limits or holds an integer outside 32 bits; the animation then
    // keeps everything but its keyframes, and `problem` (when given) says why.
    bool loadFromFile(std::filesystem::path path, std::string* problem = nullptr);
    // Replaces the file whole, through a temporary file beside it.
    void saveToFile(std::filesystem::path path) const;
};
