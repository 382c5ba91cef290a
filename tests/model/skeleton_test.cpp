/*
 * Tests the skeleton model: the default pose and draw order, resetting joints, moving and rotating
 * joints together with their descendants, copy independence and the two torso flip tests. Helpers
 * list the joint indices whose positions differ, and build rotated or mirrored copies about joint
 * 2. The joint hierarchy is written out as a table of subtrees and checked against both moveJoint
 * overloads.
 */
#include "model/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {
// Expected positions of a fresh Skeleton, indexed by joint; the tests compare them exactly,
// without a tolerance.
const Vector2 DefaultPose[19] = {{0, 70},  {0, 60},  {0, 30},  {10, 60},  {-10, 60}, {20, 55},  {-20, 55},
                                 {8, 45},  {-8, 45}, {15, 30}, {-15, 30}, {17, 15},  {-17, 15}, {15, 0},
                                 {-15, 0}, {20, 0},  {-20, 0}, {13, 45},  {-13, 45}};

// The joints that differ between two skeletons.
std::set<int> changedJoints(const Skeleton& a, const Skeleton& b) {
    std::set<int> changed;
    for (int j = 0; j < Skeleton::JointCount; ++j)
        if (!(a.joints[j] == b.joints[j])) changed.insert(j);
    return changed;
}

Skeleton rotatedAboutPelvis(Skeleton skeleton, float angle) {
    // The pivot is copied before the loop, so it stays fixed while the loop overwrites joints[2]
    // itself.
    const Vector2 pelvis = skeleton.joints[2];
    for (Vector2& joint : skeleton.joints)
        joint = joint.rotate(angle, pelvis);
    return skeleton;
}

Skeleton mirroredAboutPelvis(Skeleton skeleton) {
    const float pelvisX = skeleton.joints[2].x;
    for (Vector2& joint : skeleton.joints)
        joint.x = 2 * pelvisX - joint.x;
    return skeleton;
}
} // namespace

TEST(SkeletonTest, NewSkeletonHasDefaultPoseAndOrder) {
    const Skeleton skeleton;
    for (int j = 0; j < Skeleton::JointCount; ++j)
        EXPECT_EQ(skeleton.joints[j], DefaultPose[j]) << "joint " << j;
    EXPECT_EQ(skeleton.order, (std::array<int32_t, 6>{0, 2, 4, 5, 1, 3}));
    EXPECT_STREQ(SkeletonDrawOrder::String[SkeletonDrawOrder::ArmLeft], "Arm Left");
    // Index 6 is one past the six order entries, so the name table holds a seventh entry.
    EXPECT_STREQ(SkeletonDrawOrder::String[6], "Total");
}

TEST(SkeletonTest, SetDefaultRestoresJointsButKeepsOrder) {
    Skeleton skeleton;
    skeleton.moveJoint(1, {3, 4});
    skeleton.order = {5, 4, 3, 2, 1, 0};
    // setDefault restores joint positions only; the custom order set above must survive it.
    skeleton.setDefault();
    EXPECT_TRUE(changedJoints(skeleton, Skeleton{}).empty());
    EXPECT_EQ(skeleton.order, (std::array<int32_t, 6>{5, 4, 3, 2, 1, 0}));
}

// Moving a joint carries exactly its descendants; both forms of moveJoint walk the same tree.
TEST(SkeletonTest, MoveJointCarriesDescendants) {
    // Entry j lists joint j and every joint below it. For example, moving joint 2 carries joints 9
    // to 16 but nothing from joints 0 to 8 or 17 to 18.
    const std::set<int> subtree[19] = {
        {0},
        {0, 1, 3, 4, 5, 6, 7, 8, 17, 18},
        {2, 9, 10, 11, 12, 13, 14, 15, 16},
        {3, 5, 7, 17},
        {4, 6, 8, 18},
        {5, 7, 17},
        {6, 8, 18},
        {7, 17},
        {8, 18},
        {9, 11, 13, 15},
        {10, 12, 14, 16},
        {11, 13, 15},
        {12, 14, 16},
        {13, 15},
        {14, 16},
        {15},
        {16},
        {17},
        {18},
    };
    const Vector2 offset{5, -2};
    for (int j = 0; j < Skeleton::JointCount; ++j) {
        // Fresh skeletons on each pass, so moves made for earlier joints don't accumulate.
        const Skeleton original;
        Skeleton byIndex;
        byIndex.moveJoint(j, offset);
        Skeleton byReference;
        // A reference into the skeleton's own joints array must select the same joint as the index
        // form.
        byReference.moveJoint(byReference.joints[j], offset);
        EXPECT_EQ(changedJoints(original, byIndex), subtree[j]) << "joint " << j;
        EXPECT_EQ(changedJoints(original, byReference), subtree[j]) << "joint " << j;
        for (int moved : subtree[j])
            EXPECT_EQ(byIndex.joints[moved], original.joints[moved] + offset);
    }
}

TEST(SkeletonTest, RotatingALeafJointChangesNothing) {
    for (int leaf : {0, 15, 16, 17, 18}) {
        Skeleton skeleton;
        skeleton.rotateJoint(leaf, 1.2f);
        EXPECT_TRUE(changedJoints(skeleton, Skeleton{}).empty()) << "joint " << leaf;
    }
}

TEST(SkeletonTest, RotateShoulderByPiMirrorsArmThroughIt) {
    Skeleton skeleton;
    // A rotation by pi about joint 3 at (10, 60) maps each descendant p to 2·(10, 60) − p. For
    // example, joint 5 at (20, 55) goes to (0, 65).
    skeleton.rotateJoint(3, static_cast<float>(M_PI));
    EXPECT_EQ(changedJoints(Skeleton{}, skeleton), (std::set<int>{5, 7, 17}));
    EXPECT_EQ(skeleton.joints[3], (Vector2{10, 60}));
    const Vector2 expected[][2] = {{{20, 55}, {0, 65}}, {{8, 45}, {12, 75}}, {{13, 45}, {7, 75}}};
    const int joints[] = {5, 7, 17};
    for (int i = 0; i < 3; ++i) {
        // Compared with a tolerance, because float pi makes cos and sin inexact.
        EXPECT_NEAR(skeleton.joints[joints[i]].x, expected[i][1].x, 1e-4) << "joint " << joints[i];
        EXPECT_NEAR(skeleton.joints[joints[i]].y, expected[i][1].y, 1e-4) << "joint " << joints[i];
    }
}

TEST(SkeletonTest, RotateNeckSwingsUpperBodyOnly) {
    Skeleton skeleton;
    skeleton.rotateJoint(1, 0.5f);
    // Joint 1 is the pivot and stays put, so it is absent from the changed set.
    EXPECT_EQ(changedJoints(Skeleton{}, skeleton), (std::set<int>{0, 3, 4, 5, 6, 7, 8, 17, 18}));
    // Rigid swing about the neck: distances to it are kept.
    for (int j : {0, 5, 18})
        EXPECT_NEAR((skeleton.joints[j] - skeleton.joints[1]).getDistance(),
                    (DefaultPose[j] - DefaultPose[1]).getDistance(), 1e-4);
}

// The pivot is a joint inside the rotated subtree: every joint must turn about where the
// pivot was before the rotation began, not about its rotated position.
TEST(SkeletonTest, RotateAboutAJointThatIsItselfRotated) {
    Skeleton skeleton;
    skeleton.rotateJoint(skeleton.joints[3], skeleton.joints[5], static_cast<float>(M_PI));
    const Vector2 elbow{20, 55};
    for (int j : {3, 5, 7, 17}) {
        // Joint 5, rotated about itself, stays at (20, 55); joint 3 at (10, 60) lands on 2·(20,
        // 55) − (10, 60) = (30, 50).
        const Vector2 expected = DefaultPose[j].rotate(static_cast<float>(M_PI), elbow);
        EXPECT_EQ(skeleton.joints[j], expected) << "joint " << j;
    }
    // Joint 1 lies outside the rotated subtree, so it must not move.
    EXPECT_EQ(skeleton.joints[1], DefaultPose[1]);
}

TEST(SkeletonTest, CopiesAreIndependent) {
    Skeleton source;
    Skeleton copy = source;
    // Moving joint 2 by (0, 10) carries joint 16 from (-20, 0) to (-20, 10) in the copy only.
    copy.moveJoint(copy.joints[2], {0, 10});
    EXPECT_TRUE(changedJoints(source, Skeleton{}).empty());
    EXPECT_EQ(copy.joints[16], (Vector2{-20, 10}));
    Skeleton assigned;
    assigned = copy;
    assigned.moveJoint(1, {1, 0});
    EXPECT_EQ(copy.joints[0], (Vector2{0, 70}));
}

TEST(SkeletonTest, FlippedTestsFollowFacingNotRotation) {
    // The angles cover both signs and come near ±pi, so the flip tests must not depend on how the
    // whole body is turned.
    for (float angle : {0.0f, 0.7f, 1.5707964f, 2.5f, 3.14159f, -1.2f, -3.0f}) {
        const Skeleton rotated = rotatedAboutPelvis(Skeleton{}, angle);
        EXPECT_FALSE(rotated.torsoTopFlipped()) << "angle " << angle;
        EXPECT_FALSE(rotated.torsoBottomFlipped()) << "angle " << angle;
        const Skeleton mirrored = mirroredAboutPelvis(rotated);
        EXPECT_TRUE(mirrored.torsoTopFlipped()) << "angle " << angle;
        EXPECT_TRUE(mirrored.torsoBottomFlipped()) << "angle " << angle;
    }
}

TEST(SkeletonTest, FlippedTestsAreIndependentAndStrict) {
    Skeleton skeleton;
    // Only the legs crossed over: the bottom is mirrored, the top is not.
    std::swap(skeleton.joints[9], skeleton.joints[10]);
    EXPECT_FALSE(skeleton.torsoTopFlipped());
    EXPECT_TRUE(skeleton.torsoBottomFlipped());
    // Shoulders at the same x after straightening are not mirrored.
    skeleton.joints[3] = skeleton.joints[4] = {0, 60};
    EXPECT_FALSE(skeleton.torsoTopFlipped());
    // The skeleton itself is never modified by the test.
    const Skeleton before = skeleton;
    (void)skeleton.torsoBottomFlipped();
    EXPECT_TRUE(changedJoints(before, skeleton).empty());
}
