#pragma once
// Keyframe building for the move generator. Hurt boxes are derived from each pose (head, torso,
// legs and both arms), so an outstretched limb can be struck; hit boxes wrap the joints of the
// striking limb. A move is a list of keyframes plus its category and start conditions.

#include "model/animation.h"
#include "pose.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// What a hit box does when it connects.
struct Hit {
    int damage = 0;
    int hitStun = 0;
    int blockStun = 0;
    Vector2 force;
    bool knockdown = false;
};

// The world box (top-left, y up) around a set of joints, grown by `pad` on every side.
inline Rectangle boxAround(const Skeleton& s, const std::vector<int>& joints, float pad) {
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (int j : joints) {
        left = std::min(left, s.joints[j].x);
        right = std::max(right, s.joints[j].x);
        bottom = std::min(bottom, s.joints[j].y);
        top = std::max(top, s.joints[j].y);
    }
    return {left - pad, top + pad, right - left + 2 * pad, top - bottom + 2 * pad};
}

inline HurtBox hurt(Rectangle r) {
    return {r.x, r.y, r.w, r.h, 0};
}

inline std::vector<HurtBox> bodyHurtBoxes(const Skeleton& s) {
    const Vector2 head = s.joints[J::Head];
    std::vector<HurtBox> boxes;
    boxes.push_back(hurt({head.x - 8, head.y + 9, 16, 16}));
    boxes.push_back(
        hurt(boxAround(s, {J::Neck, J::Shoulder0, J::Shoulder1, J::Pelvis, J::Hip0, J::Hip1}, 3)));
    boxes.push_back(hurt(boxAround(s, {J::Hip0, J::Hip1, J::Knee0, J::Knee1, J::Ankle0, J::Ankle1}, 3)));
    for (int side = 0; side < 2; ++side)
        boxes.push_back(
            hurt(boxAround(s, {J::shoulder(side), J::elbow(side), J::wrist(side), J::hand(side)}, 3)));
    return boxes;
}

// One keyframe under construction.
class K {
public:
    K(const Pose& pose, int duration) {
        frame.skeleton = pose.skeleton;
        frame.duration = duration;
        frame.hurtBoxes = bodyHurtBoxes(pose.skeleton);
    }

    K& cancel(bool on = true) {
        frame.cancel = on;
        return *this;
    }
    K& sound(std::string name) {
        frame.sound = std::move(name);
        return *this;
    }
    K& impulse(float x, float y) {
        frame.impulse = {x, y};
        return *this;
    }
    // An untouchable keyframe: lying down, getting up.
    K& invulnerable() {
        frame.hurtBoxes.clear();
        return *this;
    }
    // Strikes with the box around these joints of the keyframe's own pose.
    K& strike(const std::vector<int>& joints, const Hit& hit, float pad = 4) {
        return strikeBox(boxAround(frame.skeleton, joints, pad), hit);
    }
    K& strikeBox(Rectangle r, const Hit& hit) {
        HitBox box;
        box.x = r.x;
        box.y = r.y;
        box.w = r.w;
        box.h = r.h;
        box.force = hit.force;
        box.damage = hit.damage;
        box.hitStun = hit.hitStun;
        box.blockStun = hit.blockStun;
        box.knockdown = hit.knockdown;
        frame.hitBoxes.push_back(box);
        return *this;
    }

    Frame frame;
};

// A move under construction: category, the categories it may start from, and its keyframes.
inline Animation makeMove(int category, const std::vector<int>& from, std::vector<K> keys,
                          std::string customFrom = "") {
    Animation a;
    a.category = category;
    for (int c : from)
        a.from[c] = true;
    a.customFrom = std::move(customFrom);
    for (K& k : keys)
        a.keyFrames.push_back(std::move(k.frame));
    return a;
}
