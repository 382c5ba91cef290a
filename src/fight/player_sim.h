#pragma once
// Allocation-free pieces of the fighter's step and queries, shared by the files that implement
// Player. They read the current keyframe of the resolved animation in place and move boxes and
// joints into the world on the fly, so a step copies no box list, skeleton vector or string.

#include "fight/player.h"

#include <string_view>

namespace PlayerSim {
// Two fighters in play whose positions come closer than this are pushed apart, a unit at a time.
inline constexpr float PushDistance = 25;

// moveFrame with the knock-down hold applied: getFrame stores it back, copies only read it.
int shownFrame(const Player::State& state);

// The keyframe current at `frame`, or null (no animation, no keyframe, or none current).
const Frame* keyFrameAt(const Animation* animation, int frame);

// A box of the fighter's own frame mirrored for its facing and moved to its position.
HitBox toWorld(const Player::State& state, HitBox box);
HurtBox toWorld(const Player::State& state, HurtBox box);
// The pose of `frame` mirrored and moved the same way; the unmoved default when there is no
// animation.
Skeleton worldPose(const Player& player, int frame);
Rectangle boundingBox(const Player& player, int frame);

// The motion buffer, held in place: 29 entries of at most a digit, "A+B+C+D+P" and a bar.
struct InputBuffer {
    static constexpr int EntryCapacity = 11;
    char text[(Button::History - 1) * EntryCapacity];
    int length = 0;

    std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};
void buildInputBuffer(const Player::State& state, InputBuffer& out);
int searchBestMove(const Player& player, std::string_view buffer);

bool has(Button::Flag flag, int button);
} // namespace PlayerSim
