/*
 * Holds the bone table, the default pose and the joint edits. Moves and rotations walk the bone
 * tree from a joint through its descendants. The flip tests compare limb pairs on a copy whose
 * torso is stood upright.
 */
#include "model/skeleton.h"

#include <cstddef>

const char* const SkeletonDrawOrder::String[SkeletonDrawOrder::Total + 1] = {
    "Leg Left", "Leg Right", "Arm Left", "Arm Right", "Body", "Head", "Total"};

// Each entry is base then tip. The neck carries the head, the pelvis and the shoulders; shoulders
// lead on to elbows, wrists and hands, and the pelvis to hips, knees, ankles and toes. Every joint
// but the neck is the tip of exactly one bone, so a subtree walk reaches each joint once.
const std::array<Bone, Skeleton::BoneCount> Skeleton::bones = {{
    {1, 0},
    {1, 2},
    {1, 3},
    {1, 4},
    {3, 5},
    {4, 6},
    {5, 7},
    {6, 8},
    {2, 9},
    {2, 10},
    {9, 11},
    {10, 12},
    {11, 13},
    {12, 14},
    {13, 15},
    {14, 16},
    {7, 17},
    {8, 18},
}};

namespace {
using Joint::Pelvis;

constexpr std::array<Vector2, Skeleton::JointCount> DefaultPose = {{
    {0, 70},   {0, 60},  {0, 30},   {10, 60}, {-10, 60}, {20, 55}, {-20, 55}, {8, 45},  {-8, 45},  {15, 30},
    {-15, 30}, {17, 15}, {-17, 15}, {15, 0},  {-15, 0},  {20, 0},  {-20, 0},  {13, 45}, {-13, 45},
}};

// Calls visit(child) for each child of `joint`, in bone-table order. The walk never passes from
// the neck into the pelvis, so the upper and lower body move independently.
template <typename Visit> void forEachChild(int joint, Visit&& visit) {
    for (const Bone& bone : Skeleton::bones)
        if (bone.base == joint && bone.tip != Pelvis) visit(bone.tip);
}

// The recursion goes at most four bones deep, as in neck, shoulder, elbow, wrist, hand or pelvis,
// hip, knee, ankle, toe.
void translateSubtree(Skeleton& skeleton, int joint, Vector2 offset) {
    skeleton.joints[joint] += offset;
    forEachChild(joint, [&](int child) { translateSubtree(skeleton, child, offset); });
}

void rotateSubtree(Skeleton& skeleton, int joint, Vector2 pivot, float angle) {
    skeleton.joints[joint] = skeleton.joints[joint].rotate(angle, pivot);
    forEachChild(joint, [&](int child) { rotateSubtree(skeleton, child, pivot, angle); });
}

// The referenced joint must lie in this skeleton's joints array; its index is its distance from
// the array's start.
int indexOf(const Skeleton& skeleton, const Vector2& joint) {
    return static_cast<int>(&joint - skeleton.joints.data());
}

// A copy with the torso stood upright: the neck directly above the pelvis.
Skeleton straightened(const Skeleton& skeleton) {
    // Every joint turns about the pelvis by the gap between the neck's current direction and
    // upright. Only the torso's lean is removed, and all relative positions are kept.
    Skeleton copy = skeleton;
    const Vector2 pelvis = copy.joints[Pelvis];
    const float a = static_cast<float>(1.570796326795 -
                                       static_cast<double>((copy.joints[Joint::Neck] - pelvis).getAngle()));
    for (Vector2& joint : copy.joints)
        joint = joint.rotate(a, pelvis);
    return copy;
}
} // namespace

Skeleton::Skeleton() {
    setDefault();
}

void Skeleton::setDefault() {
    joints = DefaultPose;
}

void Skeleton::moveJoint(int index, Vector2 offset) {
    translateSubtree(*this, index, offset);
}

void Skeleton::moveJoint(Vector2& joint, Vector2 offset) {
    translateSubtree(*this, indexOf(*this, joint), offset);
}

// The joint itself stays put: only its children's subtrees turn, about a copy of its position
// taken before any joint moves.
void Skeleton::rotateJoint(int index, float angle) {
    const Vector2 pivot = joints[index];
    forEachChild(index, [&](int child) { rotateSubtree(*this, child, pivot, angle); });
}

void Skeleton::rotateJoint(Vector2& joint, Vector2& pivot, float angle) {
    // The pivot may itself be in the rotated subtree; every joint turns about where it was.
    const Vector2 centre = pivot;
    rotateSubtree(*this, indexOf(*this, joint), centre, angle);
}

// Side 0 lies at positive x in the default pose, so shoulder 0 at smaller x than shoulder 1 after
// straightening means the upper torso is seen from the other side.
bool Skeleton::torsoTopFlipped() const {
    const Skeleton upright = straightened(*this);
    return upright.joints[Joint::Shoulder].x < upright.joints[Joint::Shoulder + 1].x;
}

bool Skeleton::torsoBottomFlipped() const {
    const Skeleton upright = straightened(*this);
    return upright.joints[Joint::Hip].x < upright.joints[Joint::Hip + 1].x;
}
