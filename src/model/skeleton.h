#pragma once
// A fighter's body: nineteen joints in world units joined by a fixed tree of eighteen bones,
// plus the order in which the six body sections are drawn. Bones are joint indices, so a
// skeleton is plain data: copies are independent and snapshots are straight memory copies.

#include "platform/math.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace sf {
class RenderTarget;
}
class Clothing;

namespace SkeletonDrawOrder {
enum : int { LegLeft, LegRight, ArmLeft, ArmRight, Body, Head, Total };
extern const char* const String[Total + 1];
} // namespace SkeletonDrawOrder

// Joint indices: head, neck and pelvis, then the limb joints in pairs, side 0 first (side 0 is
// at positive x in the default pose): Shoulder is joint 3 and Shoulder + 1 joint 4.
namespace Joint {
enum : int {
    Head,
    Neck,
    Pelvis,
    Shoulder,
    Elbow = 5,
    Wrist = 7,
    Hip = 9,
    Knee = 11,
    Ankle = 13,
    Toe = 15,
    Hand = 17
};
} // namespace Joint

// A bone of the skeleton's table: parent joint index, then child joint index.
struct Bone {
    int base;
    int tip;
};

class Skeleton {
public:
    static constexpr int JointCount = 19;
    static constexpr int BoneCount = 18;
    static const std::array<Bone, BoneCount> bones;

    // Head; neck and pelvis; then the pairs shoulder, elbow, wrist, hip, knee, ankle, toe, hand,
    // side 0 first (side 0 is at positive x in the default pose).
    std::array<Vector2, JointCount> joints;
    std::array<int32_t, 6> order{0, 2, 4, 5, 1, 3};

    Skeleton();

    void setDefault();
    Vector2& getJoint(int index) { return joints[index]; }
    const Vector2& getJoint(int index) const { return joints[index]; }
    const Bone& getBone(int index) const { return bones[index]; }

    // Translate a joint and its descendants (never passing from the neck into the pelvis).
    void moveJoint(int index, Vector2 offset);
    void moveJoint(Vector2& joint, Vector2 offset);
    // Swing joint `index`'s descendants about it.
    void rotateJoint(int index, float angle);
    // Rotate `joint` and its descendants about `pivot`. Both must be joints of this skeleton.
    void rotateJoint(Vector2& joint, Vector2& pivot, float angle);

    // Whether the shoulder pair (hip pair) is mirrored once the torso is stood upright.
    bool torsoTopFlipped() const;
    bool torsoBottomFlipped() const;

    // Body drawing with clothing onto `target` as seen through `camera`; clothes[0] is the base
    // layer.
    void draw(sf::RenderTarget& target, const Camera& camera, const std::vector<Clothing>& clothes,
              float look) const;
};

static_assert(std::is_trivially_copyable_v<Skeleton>);
