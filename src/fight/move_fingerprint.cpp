/*
 * Hashes every value a step reads from the animations that each fighter config resolves to, using
 * 64-bit FNV-1a, so that two runs can compare a single number. moveFingerprint builds a throwaway
 * Player for each config to resolve its animations, then feeds them in order. Each list's length
 * is hashed before its items, so where one list ends and the next begins is part of the hash.
 */
#include "fight/move_fingerprint.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace {
// FNV-1a over the values a step reads from the fighters' animations.
class Fingerprint {
public:
    template <class T> void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        // Values are hashed by their raw bytes, which is why the assert requires T to be trivially
        // copyable.
        std::memcpy(bytes, &value, sizeof(T));
        for (const unsigned char byte : bytes)
            mix(byte);
    }
    void add(const std::string& text) {
        add(text.size());
        for (const char c : text)
            mix(static_cast<unsigned char>(c));
    }
    void add(const Animation* animation) {
        // The null flag goes in first, so a missing animation and an empty one feed different
        // bytes.
        add(animation != nullptr);
        if (animation == nullptr) return;
        add(animation->category);
        add(animation->from);
        add(animation->customFrom);
        add(animation->keyFrames.size());
        for (const Frame& frame : animation->keyFrames)
            add(frame);
    }
    uint64_t value() const { return hash; }

private:
    // The 64-bit FNV-1a offset basis; mix xors each byte in and then multiplies by the FNV prime.
    uint64_t hash = 14695981039346656037ull;
    void mix(unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    void add(const Frame& frame) {
        add(frame.duration);
        add(frame.skeleton);
        add(frame.impulse);
        add(frame.cancel);
        add(frame.sound);
        add(frame.hitBoxes.size());
        for (const HitBox& box : frame.hitBoxes) {
            for (const float v : {box.x, box.y, box.w, box.h, box.force.x, box.force.y})
                add(v);
            for (const int32_t v : {box.damage, box.hitStun, box.blockStun})
                add(v);
            add(box.knockdown);
        }
        add(frame.hurtBoxes.size());
        for (const HurtBox& box : frame.hurtBoxes) {
            for (const float v : {box.x, box.y, box.w, box.h})
                add(v);
            add(box.armour);
        }
    }
};
} // namespace

uint64_t moveFingerprint(std::span<const Player::Config> fighters) {
    Fingerprint fingerprint;
    // The fighter count leads, so the same animations spread over a different number of fighters
    // feed different bytes.
    fingerprint.add(static_cast<int32_t>(fighters.size()));
    for (const Player::Config& config : fighters) {
        Player fighter;
        fighter.setConfig(config);
        for (const Animation* animation : fighter.animations)
            fingerprint.add(animation);
    }
    return fingerprint.value();
}
