#include "model/animation.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {
// Durations, damage and stun come from files; sums are taken wide and saturated so that a
// damaged file gives a large figure instead of an overflow.
int32_t saturate(int64_t value) {
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(value, low, high));
}

int64_t sumOfDurations(const std::vector<Frame>& keyFrames) {
    int64_t sum = 0;
    for (const Frame& keyFrame : keyFrames)
        sum += keyFrame.duration;
    return sum;
}

// Moves every joint of `pose` the fraction of the way from keyframe `from` to keyframe `to`
// that `elapsed` frames of `from` represent. Shared by getFrame and getPose so that both give
// the same bits.
void interpolate(Skeleton& pose, const Frame& from, const Frame& to, int elapsed) {
    const float t = static_cast<float>(elapsed) / static_cast<float>(from.duration);
    for (int j = 0; j < Skeleton::JointCount; ++j) {
        const Vector2 a = from.skeleton.joints[j];
        const Vector2 b = to.skeleton.joints[j];
        pose.joints[j] = a + (b - a) * t;
    }
}

bool cancelSuppressed(const Frame& keyFrame, const Animation::Position& at) {
    // An active keyframe cannot be cancelled on its first frame unless it lasts a single frame.
    return at.frame == at.start && keyFrame.duration > 1 && !keyFrame.hitBoxes.empty();
}

// A hit is found on the step after its keyframe first shows (the collision reads the frames shown
// at the start of the step), so by then the attacker has one frame of the tail behind it: a stun
// counts from one frame later than the tail does. Without any stun the whole move counts.
template <typename Stun> int32_t advantage(const std::vector<Frame>& keyFrames, Stun stun) {
    int64_t last = 0;
    int64_t tail = 0;
    for (const Frame& keyFrame : keyFrames) {
        int32_t most = 0;
        for (const HitBox& box : keyFrame.hitBoxes)
            most = std::max(most, stun(box));
        if (most > 0) {
            last = most;
            tail = 0;
        }
        tail += keyFrame.duration;
    }
    return saturate(last > 0 ? last - tail + 1 : -tail);
}
} // namespace

void Animation::insertKeyFrame(int index, Frame frame) {
    keyFrames.insert(keyFrames.begin() + index, std::move(frame));
}

void Animation::removeKeyFrame(int index) {
    keyFrames.erase(keyFrames.begin() + index);
}

void Animation::swapKeyFrame(int a, int b) {
    std::swap(keyFrames[a], keyFrames[b]);
}

int32_t Animation::getFrameCount() const {
    return saturate(sumOfDurations(keyFrames));
}

Animation::Position Animation::locate(int frame) const {
    Position at;
    const int64_t last = static_cast<int64_t>(getFrameCount()) - 1;
    // Upper bound first: with no frames at all everything clamps to 0.
    at.frame = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(frame, last)));
    int64_t start = 0;
    for (size_t k = 0; k < keyFrames.size(); ++k) {
        const int64_t duration = keyFrames[k].duration;
        if (start <= at.frame && at.frame < start + duration) {
            at.index = static_cast<int>(k);
            at.start = static_cast<int>(start);
            return at;
        }
        start += duration;
    }
    return at;
}

Frame Animation::getFrame(int frame) const {
    const Position at = locate(frame);
    if (at.index < 0) return Frame{};
    const Frame& current = keyFrames[at.index];
    Frame result;
    result.duration = current.duration;
    result.skeleton = current.skeleton;
    result.impulse = current.impulse;
    result.cancel = current.cancel && !cancelSuppressed(current, at);
    if (at.frame == at.start) result.sound = current.sound;
    result.hitBoxes = current.hitBoxes;
    result.hurtBoxes = current.hurtBoxes;
    if (at.index + 1 < getKeyFrameCount()) {
        result.duration = current.duration - (at.frame - at.start);
        interpolate(result.skeleton, current, keyFrames[at.index + 1], at.frame - at.start);
    }
    return result;
}

Skeleton Animation::getPose(int frame) const {
    const Position at = locate(frame);
    if (at.index < 0) return Skeleton{};
    const Frame& current = keyFrames[at.index];
    Skeleton pose = current.skeleton;
    if (at.index + 1 < getKeyFrameCount())
        interpolate(pose, current, keyFrames[at.index + 1], at.frame - at.start);
    return pose;
}

bool Animation::getCancel(int frame) const {
    const Position at = locate(frame);
    if (at.index < 0) return false;
    const Frame& current = keyFrames[at.index];
    return current.cancel && !cancelSuppressed(current, at);
}

const std::string& Animation::getSound(int frame) const {
    static const std::string none;
    const Position at = locate(frame);
    if (at.index < 0 || at.frame != at.start) return none;
    return keyFrames[at.index].sound;
}

int32_t Animation::getStartup() const {
    int64_t before = 0;
    for (const Frame& keyFrame : keyFrames) {
        if (!keyFrame.hitBoxes.empty()) return saturate(before);
        before += keyFrame.duration;
    }
    return -1;
}

int32_t Animation::getDamage() const {
    int64_t total = 0;
    for (const Frame& keyFrame : keyFrames) {
        int32_t most = 0;
        for (const HitBox& box : keyFrame.hitBoxes)
            most = std::max(most, box.damage);
        total += most;
    }
    return saturate(total);
}

int32_t Animation::getOnHit() const {
    return advantage(keyFrames, [](const HitBox& box) { return box.hitStun; });
}

int32_t Animation::getOnBlock() const {
    return advantage(keyFrames, [](const HitBox& box) { return box.blockStun; });
}
