#pragma once
// Pose building for the move generator: a skeleton edited through its own moveJoint and
// rotateJoint, with two-bone reaching for arms and legs, so every pose keeps the standard bone
// lengths and poses are written as "put the front foot here, reach the fist there" instead of
// nineteen raw coordinates. All poses face positive x; side 0 is the lead side.

#include "model/skeleton.h"

#include <algorithm>
#include <cmath>

namespace J {
enum : int {
    Head,
    Neck,
    Pelvis,
    Shoulder0,
    Shoulder1,
    Elbow0,
    Elbow1,
    Wrist0,
    Wrist1,
    Hip0,
    Hip1,
    Knee0,
    Knee1,
    Ankle0,
    Ankle1,
    Toe0,
    Toe1,
    Hand0,
    Hand1
};
inline int shoulder(int side) {
    return Shoulder0 + side;
}
inline int elbow(int side) {
    return Elbow0 + side;
}
inline int wrist(int side) {
    return Wrist0 + side;
}
inline int hand(int side) {
    return Hand0 + side;
}
inline int hip(int side) {
    return Hip0 + side;
}
inline int knee(int side) {
    return Knee0 + side;
}
inline int ankle(int side) {
    return Ankle0 + side;
}
inline int toe(int side) {
    return Toe0 + side;
}
} // namespace J

inline constexpr float Pi = 3.14159265358979f;

// Which way a middle joint bends when a limb reaches: knees forward, elbows down.
inline constexpr float KneeForward = 1.0f;
inline constexpr float KneeBack = -1.0f;
inline constexpr float ElbowDown = -1.0f;
inline constexpr float ElbowUp = 1.0f;

class Pose {
public:
    Skeleton skeleton;

    Vector2 at(int joint) const { return skeleton.joints[joint]; }

    // Moves the whole body.
    Pose& shift(Vector2 offset) {
        skeleton.moveJoint(J::Neck, offset);
        skeleton.moveJoint(J::Pelvis, offset);
        return *this;
    }

    // Puts the pelvis at `where`, carrying the upper body along; the legs come too and are
    // planted again with leg().
    Pose& pelvis(Vector2 where) { return shift(where - at(J::Pelvis)); }

    // Tilts the upper body about the pelvis; positive leans towards the opponent.
    Pose& lean(float forward) {
        const float current = (at(J::Neck) - at(J::Pelvis)).getAngle();
        const float wanted = Pi / 2 - forward;
        skeleton.rotateJoint(skeleton.joints[J::Neck], skeleton.joints[J::Pelvis], wanted - current);
        return *this;
    }

    // Turns the whole body about the pelvis (tumbling, lying down); positive is counter-clockwise.
    Pose& spin(float angle) {
        skeleton.rotateJoint(skeleton.joints[J::Neck], skeleton.joints[J::Pelvis], angle);
        skeleton.rotateJoint(J::Pelvis, angle);
        return *this;
    }

    // Tilts the head about the neck, relative to the torso; positive looks up.
    Pose& nod(float angle) {
        const Vector2 neck = at(J::Neck);
        const float torso = (neck - at(J::Pelvis)).getAngle();
        const float length = (at(J::Head) - neck).getDistance();
        skeleton.moveJoint(J::Head, neck.translate(torso + angle, length) - at(J::Head));
        return *this;
    }

    Pose& leg(int side, Vector2 ankle, float bend = KneeForward) {
        reach(J::hip(side), J::knee(side), J::ankle(side), ankle, bend);
        return *this;
    }

    Pose& arm(int side, Vector2 wrist, float bend = ElbowDown) {
        reach(J::shoulder(side), J::elbow(side), J::wrist(side), wrist, bend);
        return *this;
    }

    // Pulls the fist or the foot `by` units back towards the body, bending the elbow or the knee,
    // and points it along `angle`: a strike that stops short of the straight limb.
    Pose& bendArm(int side, float by, float angle) {
        return arm(side, at(J::wrist(side)) - Vector2{by, 0}).fist(side, angle);
    }
    Pose& bendLeg(int side, float by, float angle) {
        return leg(side, at(J::ankle(side)) - Vector2{by, 0}).foot(side, angle);
    }

    // Points the foot (toe from ankle) or the fist (hand from wrist) at an absolute angle.
    Pose& foot(int side, float angle) { return point(J::ankle(side), J::toe(side), angle); }
    Pose& fist(int side, float angle) { return point(J::wrist(side), J::hand(side), angle); }

    // Lays the limb straight along an angle from its root: a full punch or kick.
    Pose& extendArm(int side, float angle) {
        point(J::shoulder(side), J::elbow(side), angle);
        point(J::elbow(side), J::wrist(side), angle);
        return point(J::wrist(side), J::hand(side), angle);
    }
    Pose& extendLeg(int side, float angle, float footAngle) {
        point(J::hip(side), J::knee(side), angle);
        point(J::knee(side), J::ankle(side), angle);
        return point(J::ankle(side), J::toe(side), footAngle);
    }

    // The lowest point of the legs rests on the ground (after crouching or kicking).
    Pose& ground() {
        float lowest = at(0).y;
        for (const Vector2& joint : skeleton.joints)
            lowest = std::min(lowest, joint.y);
        return shift({0, -lowest});
    }

private:
    Pose& point(int parent, int child, float angle) {
        skeleton.rotateJoint(parent, angle - (at(child) - at(parent)).getAngle());
        return *this;
    }

    // Two-bone reach: turns root->mid and mid->end so that `end` lands on `target`, or as near
    // as the bone lengths allow; `bend` picks the side the middle joint goes to.
    void reach(int root, int mid, int end, Vector2 target, float bend) {
        const float upper = (at(mid) - at(root)).getDistance();
        const float lower = (at(end) - at(mid)).getDistance();
        const Vector2 line = target - at(root);
        const float distance =
            std::clamp(line.getDistance(), std::fabs(upper - lower) + 0.01f, upper + lower - 0.01f);
        const float cosine = (upper * upper + distance * distance - lower * lower) / (2 * upper * distance);
        const float rootAngle = line.getAngle() + bend * std::acos(std::clamp(cosine, -1.0f, 1.0f));
        point(root, mid, rootAngle);
        point(mid, end, (target - at(mid)).getAngle());
    }
};
