#pragma once
// Stepping and lunging strikes. Two fighters are never closer than 25 units, less than an arm
// or a leg is long, so a strike that gets all its reach from the pose comes out of the back of
// an opponent standing at that distance. Both kinds take part of their reach from moving the
// fighter forward during the wind-up instead, which the push-apart stops at point blank, so the
// fist or foot lands on the opponent's body there.
//
// A stepping strike keeps its pose and is drawn as far back as it has stepped, and steps back at
// its end: against an opponent further away the body, the boxes, the reach in the world and
// where the move ends are the same as before; at point blank the striker ends that much further
// back. A cancel would start the next move at the stepped position, so strikes that open a
// cancel window lunge instead: a shorter pose, drawn where the fighter is, carried forward for
// the same reach; the fighter ends the move that much further forward.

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

// The fastest a step moves a fighter on top of what the move did. A hit adds its knock-back to
// the speed the fighter has, so a fighter hit mid-step slides on at that speed: no faster than
// the dashes already go.
inline constexpr float MaxSpeed = 4;

// Moves the fighter `speed` a frame faster than before on frames [first, stop) and gives it
// back the speed it had before on frame `stop`. Each of those frames gets a keyframe of its own.
inline void addSpeed(Animation& a, int first, int stop, float speed) {
    const Motion before = travel(a, a.getFrameCount());
    for (int f = first; f <= stop + 1; ++f)
        splitAt(a, f);
    float carried = first > 0 ? slowed(before.speed[first - 1]) : 0;
    for (int f = first; f <= stop; ++f) {
        const float wanted = before.speed[f] + (f < stop ? speed : 0);
        a.keyFrames[a.locate(f).index].impulse.x = wanted - carried;
        carried = slowed(wanted);
    }
}

// Where a move strikes: its first active frame, the frame after its last one, and its last frame.
struct Span {
    int active = -1, settleFrom = -1, last = -1;
};
inline Span span(const Animation& a) {
    Span s;
    s.last = a.getFrameCount() - 1;
    s.active = firstActiveFrame(a);
    int start = 0;
    for (const Frame& key : a.keyFrames) {
        if (!key.hitBoxes.empty()) s.settleFrom = start + key.duration;
        start += key.duration;
    }
    return s;
}

// Makes the fighter step `distance` forward at an even speed from frame `from` to the frame
// before the first strike, and back again after the last strike, and draws it
// that much further back meanwhile: against an opponent further away than the step the body is
// drawn where it was before and the move ends where it started. At point blank the push-apart
// stops the step; the body is drawn further back for the strike and ends there. Nothing cancels
// the move while the step is drawn back, or the next move would start at the stepped position
// and keep the step's speed.
inline void stepIn(Animation& a, int from, float distance) {
    const Span frames = span(a);
    // Only the kara frames at the start may be cancelled: their cancel is read before the step.
    for (const Frame& key : a.keyFrames)
        if (key.cancel && &key != &a.keyFrames.front())
            throw std::invalid_argument("a stepping strike cannot open a cancel window: make it lunge");
    const int forward = frames.active - 1 - from, back = frames.last - frames.settleFrom;
    if (frames.active < 0 || from < 0 || forward < 1 || back < 1 ||
        distance / static_cast<float>(std::min(forward, back)) > MaxSpeed)
        throw std::invalid_argument("a step needs more frames to stay within the dashes' speed");
    const Motion before = travel(a, a.getFrameCount());
    const Skeleton startPose = a.getPose(from);
    addSpeed(a, from, frames.active - 1, distance / static_cast<float>(forward));
    addSpeed(a, frames.settleFrom, frames.last, -distance / static_cast<float>(back));
    const Motion after = travel(a, a.getFrameCount());
    int start = 0;
    for (Frame& key : a.keyFrames) {
        if (start >= from && start < frames.last) shiftFrame(key, -(after.at[start] - before.at[start]));
        start += key.duration;
    }
    if (from > 0) leadInto(a, a.locate(from).index, startPose);
}

// Carries the fighter `distance` further forward at an even speed from frame `from` to the frame
// before the first strike; the move's own speed is back for the strike, so nothing slides on
// into a cancel. The strike pose must be that much shorter to reach as far as before.
inline void lungeIn(Animation& a, int from, float distance) {
    const Span frames = span(a);
    const int forward = frames.active - 1 - from;
    if (frames.active < 0 || from < 0 || forward < 1 || distance / static_cast<float>(forward) > MaxSpeed)
        throw std::invalid_argument("a lunge needs more frames to stay within the dashes' speed");
    addSpeed(a, from, frames.active - 1, distance / static_cast<float>(forward));
}

} // namespace step
