/*
 * Compares keyframes for the model tests field by field. Floats go through sameBits, which
 * compares the raw 32-bit patterns; the other fields use ==. The overloads build up from float to
 * Vector2, Skeleton and the two box kinds. sameBoxes applies them pairwise to vectors, and
 * sameFrame chains them all into a gtest AssertionResult that names the first field that differs,
 * so it can sit inside EXPECT_TRUE.
 */
#pragma once
// Bit-for-bit comparison of keyframes for the model tests: float fields compare by their bits,
// so -0.0 and 0.0 differ and a NaN equals itself.

#include "model/animation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

inline bool sameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
inline bool sameBits(Vector2 a, Vector2 b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y);
}

inline bool sameBits(const Skeleton& a, const Skeleton& b) {
    for (int j = 0; j < Skeleton::JointCount; ++j)
        if (!sameBits(a.joints[j], b.joints[j])) return false;
    // All joint positions are checked first, then the draw order is compared as a whole with ==.
    return a.order == b.order;
}

inline bool sameBits(const HitBox& a, const HitBox& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.w, b.w) && sameBits(a.h, b.h) &&
           sameBits(a.force, b.force) && a.damage == b.damage && a.hitStun == b.hitStun &&
           a.blockStun == b.blockStun && a.knockdown == b.knockdown;
}

inline bool sameBits(const HurtBox& a, const HurtBox& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.w, b.w) && sameBits(a.h, b.h) &&
           a.armour == b.armour;
}

template <typename Box> bool sameBoxes(const std::vector<Box>& a, const std::vector<Box>& b) {
    // A length mismatch returns early, so the loop below indexes both vectors only within a shared
    // size.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i])) return false;
    return true;
}

inline ::testing::AssertionResult sameFrame(const Frame& a, const Frame& b) {
    // The checks run in a fixed order and stop at the first mismatch, so a failure reports exactly
    // one reason.
    if (a.duration != b.duration)
        return ::testing::AssertionFailure() << "duration " << a.duration << " vs " << b.duration;
    if (!sameBits(a.skeleton, b.skeleton)) return ::testing::AssertionFailure() << "skeleton differs";
    if (!sameBits(a.impulse, b.impulse)) return ::testing::AssertionFailure() << "impulse differs";
    if (a.cancel != b.cancel)
        return ::testing::AssertionFailure() << "cancel " << a.cancel << " vs " << b.cancel;
    if (a.sound != b.sound)
        return ::testing::AssertionFailure() << "sound '" << a.sound << "' vs '" << b.sound << "'";
    if (!sameBoxes(a.hitBoxes, b.hitBoxes)) return ::testing::AssertionFailure() << "hit boxes differ";
    if (!sameBoxes(a.hurtBoxes, b.hurtBoxes)) return ::testing::AssertionFailure() << "hurt boxes differ";
    return ::testing::AssertionSuccess();
}
