#pragma once
// Stepping strikes. Two fighters are never closer than 25 units, less than an arm or a leg is
// long, so a strike that gets all its reach from the pose comes out of the back of an opponent
// standing at that distance. A stepping strike takes part of its reach from moving the fighter
// forward during the wind-up, and steps back at its very end: against an opponent further away
// the body, the boxes, the reach in the world and where the move ends are the same as before;
// at point blank the fighters' push-apart stops the step, so the fist or foot lands on the
// opponent's body and the striker ends that much further back.

#include "model/animation.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace step {

// The ground friction of the fight: a sliding fighter loses this much speed a frame.
inline constexpr float Friction = 0.25f;

// The keyframe index holding `frame`, splitting the keyframe there so one starts at `frame`.
// The second half starts on the pose the first reached by then, so the motion is unchanged.
inline int splitAt(Animation& a, int frame) {
    int start = 0;
    for (int k = 0; k < a.getKeyFrameCount(); ++k) {
        Frame& key = a.keyFrames[k];
        if (frame == start) return k;
        if (frame < start + key.duration) {
            Frame rest = key;
            rest.sound.clear();
            rest.skeleton = a.getPose(frame);
            rest.duration = start + key.duration - frame;
            key.duration = frame - start;
            a.insertKeyFrame(k + 1, rest);
            return k + 1;
        }
        start += key.duration;
    }
    return a.getKeyFrameCount();
}

inline int firstActiveFrame(const Animation& a) {
    int start = 0;
    for (const Frame& key : a.keyFrames) {
        if (!key.hitBoxes.empty()) return start;
        start += key.duration;
    }
    return -1;
}

// Where the fighter is after each frame and the speed it moved at, starting still on the ground.
struct Motion {
    std::vector<float> at, speed;
};

inline float slowed(float v) {
    return v > 0 ? std::max(0.0f, v - Friction) : std::min(0.0f, v + Friction);
}

inline Motion travel(const Animation& a, int frames) {
    Motion m;
    float x = 0, v = 0;
    for (int f = 0; f < frames; ++f) {
        v += a.keyFrames[a.locate(f).index].impulse.x;
        x += v;
        m.at.push_back(x);
        m.speed.push_back(v);
        v = slowed(v);
    }
    return m;
}

inline void shiftFrame(Frame& key, float dx) {
    for (Vector2& joint : key.skeleton.joints)
        joint.x += dx;
    for (HitBox& box : key.hitBoxes)
        box.x += dx;
    for (HurtBox& box : key.hurtBoxes)
        box.x += dx;
}

// A zero-length keyframe holding `pose`: the keyframe before it moves towards that pose
// instead of the one of the keyframe after it.
inline void leadInto(Animation& a, int index, const Skeleton& pose) {
    Frame lead = a.keyFrames[index];
    lead.skeleton = pose;
    lead.duration = 0;
    lead.impulse = {};
    lead.sound.clear();
    lead.hitBoxes.clear();
    a.insertKeyFrame(index, lead);
}

// Adds `impulse` on frame `at` and, on frame `stop`, whatever gives back the speed the move had
// there before, so the rest of the move is unchanged. The distance it moves by then, minus the
// distance it moved before.
inline float nudge(Animation& a, const Motion& before, int at, int stop, float impulse) {
    a.keyFrames[a.locate(at).index].impulse.x += impulse;
    const Motion m = travel(a, stop);
    a.keyFrames[a.locate(stop).index].impulse.x = before.speed[stop] - slowed(m.speed.back());
    return travel(a, stop + 1).at[stop] - before.at[stop];
}

// The impulse on frame `at`, with its brake on frame `stop`, that moves the fighter `distance`
// further (negative: back) by the end of frame `stop`.
inline void moveBy(Animation& a, int at, int stop, float distance) {
    const Motion before = travel(a, a.getFrameCount());
    const Animation original = a;
    float low = std::min(0.0f, 2 * distance - 4), high = std::max(0.0f, 2 * distance + 4);
    for (int i = 0; i < 60; ++i) {
        const float mid = (low + high) / 2;
        a = original;
        (nudge(a, before, at, stop, mid) < distance ? low : high) = mid;
    }
    a = original;
    nudge(a, before, at, stop, (low + high) / 2);
}

// Makes the fighter step `distance` forward from frame `from` to the frame before the first
// strike and back again on the last two frames, and draws it that much further back meanwhile:
// against an opponent further away than the step the body is drawn where it was before and the
// move ends where it started. At point blank the push-apart stops the step; the body is drawn
// further back for the strike and ends there. A cancel out of the move keeps the step. Needs a
// frame to step and one to stop in before the strike, and two frames after it.
inline void stepIn(Animation& a, int from, float distance) {
    const int active = firstActiveFrame(a);
    const int last = a.getFrameCount() - 1;
    int lastActive = -1, start = 0;
    for (const Frame& key : a.keyFrames) {
        if (!key.hitBoxes.empty()) lastActive = start + key.duration - 1;
        start += key.duration;
    }
    if (active < 0 || from < 0 || from > active - 2 || last - 1 <= lastActive || distance <= 0)
        throw std::invalid_argument("a step needs two frames before the strike and two after it");
    const Motion before = travel(a, a.getFrameCount());
    const Skeleton startPose = a.getPose(from);
    const Skeleton endPose = a.getPose(last - 1);
    splitAt(a, from);
    splitAt(a, from + 1);
    splitAt(a, active - 1);
    splitAt(a, last - 1);
    splitAt(a, last);
    moveBy(a, from, active - 1, distance);
    moveBy(a, last - 1, last, -distance);
    const Motion after = travel(a, a.getFrameCount());
    start = 0;
    for (Frame& key : a.keyFrames) {
        if (start >= from && start < last - 1) shiftFrame(key, -(after.at[start] - before.at[start]));
        start += key.duration;
    }
    Skeleton endShifted = endPose;
    for (Vector2& joint : endShifted.joints)
        joint.x -= distance;
    leadInto(a, a.locate(last - 1).index, endShifted);
    if (from > 0) leadInto(a, a.locate(from).index, startPose);
}

} // namespace step
