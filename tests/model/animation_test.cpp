#include "model/animation.h"

#include "model/same_bits.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
Skeleton shiftedPose(Vector2 shift) {
    Skeleton skeleton;
    for (Vector2& joint : skeleton.joints)
        joint += shift;
    return skeleton;
}

Frame keyFrame(int duration, Vector2 shift = {}, std::string sound = "") {
    Frame frame;
    frame.duration = duration;
    frame.skeleton = shiftedPose(shift);
    frame.sound = std::move(sound);
    return frame;
}

HitBox hitBox(int damage, int hitStun, int blockStun = 0) {
    HitBox box;
    box.x = 1;
    box.y = 2;
    box.w = 3;
    box.h = 4;
    box.damage = damage;
    box.hitStun = hitStun;
    box.blockStun = blockStun;
    return box;
}

// Keyframes of 3, 2 and 4 frames, each posed further right and up and with its own sound.
Animation threeTwoFour() {
    Animation animation;
    animation.keyFrames = {keyFrame(3, {0, 0}, "a"), keyFrame(2, {3, 6}, "b"), keyFrame(4, {9, -3}, "c")};
    animation.keyFrames[1].impulse = {1.5f, 0};
    animation.keyFrames[1].skeleton.order = {5, 4, 3, 2, 1, 0};
    animation.keyFrames[2].hurtBoxes = {HurtBox{0, 10, 5, 10, 2}, HurtBox{1, 1, 1, 1, 0}};
    return animation;
}
} // namespace

TEST(AnimationTest, KeyFrameOwnershipOfEachGameFrame) {
    const Animation animation = threeTwoFour();
    EXPECT_EQ(animation.getFrameCount(), 9);
    // frame asked -> {keyframe, its start, clamped frame}
    const struct {
        int frame, index, start, clamped;
    } cases[] = {{-5, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 0, 2}, {3, 1, 3, 3},  {4, 1, 3, 4},
                 {5, 2, 5, 5},  {8, 2, 5, 8}, {9, 2, 5, 8}, {100, 2, 5, 8}};
    for (const auto& c : cases) {
        const Animation::Position at = animation.locate(c.frame);
        EXPECT_EQ(at.index, c.index) << "frame " << c.frame;
        EXPECT_EQ(at.start, c.start) << "frame " << c.frame;
        EXPECT_EQ(at.frame, c.clamped) << "frame " << c.frame;
    }
}

TEST(AnimationTest, SamplingInterpolatesTowardsTheNextKeyFrame) {
    const Animation animation = threeTwoFour();
    const Frame third = animation.getFrame(1);
    EXPECT_EQ(third.duration, 2);
    EXPECT_EQ(third.sound, "");
    const Skeleton base;
    for (int j = 0; j < Skeleton::JointCount; ++j) {
        EXPECT_NEAR(third.skeleton.joints[j].x, base.joints[j].x + 1, 1e-5) << "joint " << j;
        EXPECT_NEAR(third.skeleton.joints[j].y, base.joints[j].y + 2, 1e-5) << "joint " << j;
    }

    // The first frame of a keyframe is its own pose exactly, with its sound, order and impulse.
    const Frame second = animation.getFrame(3);
    EXPECT_TRUE(sameFrame(second, animation.keyFrames[1]));
    const Frame secondLater = animation.getFrame(4);
    EXPECT_EQ(secondLater.sound, "");
    EXPECT_EQ(secondLater.duration, 1);
    EXPECT_EQ(secondLater.skeleton.order, (std::array<int32_t, 6>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(secondLater.impulse, (Vector2{1.5f, 0}));

    // The last keyframe is not interpolated and keeps its full duration.
    Frame last = animation.keyFrames[2];
    last.sound = "";
    EXPECT_TRUE(sameFrame(animation.getFrame(7), last));
    EXPECT_TRUE(sameFrame(animation.getFrame(5), animation.keyFrames[2]));
}

TEST(AnimationTest, OutOfRangeFramesClamp) {
    const Animation animation = threeTwoFour();
    EXPECT_TRUE(sameFrame(animation.getFrame(-5), animation.getFrame(0)));
    EXPECT_TRUE(sameFrame(animation.getFrame(100), animation.getFrame(8)));
    EXPECT_TRUE(sameFrame(animation.getFrame(std::numeric_limits<int>::min()), animation.getFrame(0)));
    EXPECT_TRUE(sameFrame(animation.getFrame(std::numeric_limits<int>::max()), animation.getFrame(8)));
}

TEST(AnimationTest, EmptyAnimationSamplesTheDefaultFrame) {
    const Animation animation;
    EXPECT_EQ(animation.getFrameCount(), 0);
    for (int frame : {-1, 0, 5})
        EXPECT_TRUE(sameFrame(animation.getFrame(frame), Frame{}));
    EXPECT_EQ(animation.getStartup(), -1);
    EXPECT_EQ(animation.getDamage(), 0);
    EXPECT_EQ(animation.getOnHit(), 0);
    EXPECT_EQ(animation.getOnBlock(), 0);
}

// A keyframe of duration 0 is never shown but is still the target of the previous one's motion.
TEST(AnimationTest, ZeroDurationKeyFrameIsOnlyATargetPose) {
    Animation animation;
    animation.keyFrames = {keyFrame(2, {0, 0}, "start"), keyFrame(0, {4, 4}, "never")};
    EXPECT_EQ(animation.getFrameCount(), 2);
    const Frame halfway = animation.getFrame(1);
    EXPECT_EQ(halfway.skeleton.joints[0], (Vector2{2, 72}));
    EXPECT_EQ(halfway.duration, 1);
    EXPECT_EQ(animation.locate(2).index, 0);

    // Keyframes that are never current leave the default frame.
    Animation nothingShown;
    nothingShown.keyFrames = {keyFrame(0, {4, 4}, "x"), keyFrame(-3, {1, 1}, "y")};
    EXPECT_TRUE(sameFrame(nothingShown.getFrame(0), Frame{}));
    EXPECT_TRUE(sameBits(nothingShown.getPose(0), Skeleton{}));
}

TEST(AnimationTest, NoCancelOnTheFirstFrameOfALongActiveKeyFrame) {
    const struct {
        int duration;
        bool active;
        bool cancelPerFrame[3];
    } cases[] = {
        {3, true, {false, true, true}},
        {1, true, {true, true, true}}, // a one-frame keyframe keeps its cancel
        {3, false, {true, true, true}},
    };
    for (const auto& c : cases) {
        Animation animation;
        Frame first = keyFrame(c.duration);
        first.cancel = true;
        if (c.active) first.hitBoxes = {hitBox(5, 5)};
        Frame next = keyFrame(3);
        next.cancel = true;
        animation.keyFrames = {first, next};
        for (int frame = 0; frame < 3 && frame < c.duration; ++frame)
            EXPECT_EQ(animation.getFrame(frame).cancel, c.cancelPerFrame[frame])
                << "duration " << c.duration << " active " << c.active << " frame " << frame;
    }
}

// The hot-path helpers must give exactly what getFrame gives, frame by frame.
TEST(AnimationTest, HotPathHelpersAgreeWithGetFrame) {
    Animation animation = threeTwoFour();
    Frame active = keyFrame(3, {-7.25f, 1.1f}, "swing");
    active.cancel = true;
    active.hitBoxes = {hitBox(10, 12)};
    animation.insertKeyFrame(1, active);
    animation.insertKeyFrame(2, keyFrame(0, {0.3f, -0.7f}, "hidden"));
    Frame oneFrame = keyFrame(1, {2, 2}, "tick");
    oneFrame.cancel = true;
    oneFrame.hitBoxes = {hitBox(1, 1)};
    animation.insertKeyFrame(3, oneFrame);
    animation.keyFrames[0].skeleton.rotateJoint(1, 0.3f);

    for (int frame = -2; frame <= animation.getFrameCount() + 1; ++frame) {
        const Frame sampled = animation.getFrame(frame);
        EXPECT_TRUE(sameBits(animation.getPose(frame), sampled.skeleton)) << "frame " << frame;
        EXPECT_EQ(animation.getCancel(frame), sampled.cancel) << "frame " << frame;
        EXPECT_EQ(animation.getSound(frame), sampled.sound) << "frame " << frame;
    }
}

TEST(AnimationTest, FrameDataOfAPunch) {
    Animation animation;
    animation.keyFrames = {keyFrame(5), keyFrame(3), keyFrame(10)};
    animation.keyFrames[1].hitBoxes = {hitBox(12, 20), hitBox(8, 0)};
    EXPECT_EQ(animation.getStartup(), 5);
    EXPECT_EQ(animation.getDamage(), 12);
    // The hit is found one frame into the active keyframe, so the stun counts one frame later.
    EXPECT_EQ(animation.getOnHit(), 20 - 13 + 1);
    // No positive block stun anywhere: the whole move counts against the attacker.
    EXPECT_EQ(animation.getOnBlock(), -18);
}

TEST(AnimationTest, FrameDataOfAMultiHit) {
    Animation animation;
    animation.keyFrames = {keyFrame(4), keyFrame(2), keyFrame(6)};
    animation.keyFrames[0].hitBoxes = {hitBox(7, 10, 4)};
    animation.keyFrames[1].hitBoxes = {hitBox(-3, 15, 0)};
    EXPECT_EQ(animation.getStartup(), 0);
    EXPECT_EQ(animation.getDamage(), 7); // negative damage counts as nothing
    EXPECT_EQ(animation.getOnHit(), 15 - (2 + 6) + 1);
    // The last keyframe with a positive block stun is the first one.
    EXPECT_EQ(animation.getOnBlock(), 4 - 12 + 1);
    animation.keyFrames[1].hitBoxes.clear();
    animation.keyFrames[0].hitBoxes.clear();
    EXPECT_EQ(animation.getOnHit(), -12);
}

// Durations and figures come from files; sums that do not fit 32 bits saturate instead of
// overflowing.
TEST(AnimationTest, HugeDurationsSaturate) {
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    Animation animation;
    animation.keyFrames = {keyFrame(most, {0, 0}), keyFrame(most, {1, 1})};
    animation.keyFrames[1].hitBoxes = {hitBox(most, most, 0)};
    animation.keyFrames.push_back(animation.keyFrames[1]);
    EXPECT_EQ(animation.getFrameCount(), most);
    EXPECT_EQ(animation.getStartup(), most);
    EXPECT_EQ(animation.getDamage(), most);
    EXPECT_EQ(animation.getOnHit(), 1);
    EXPECT_EQ(animation.getOnBlock(), std::numeric_limits<int32_t>::min());
    // The saturated count ends the animation inside the first keyframe, on its last frame.
    EXPECT_EQ(animation.locate(most).index, 0);
    EXPECT_EQ(animation.getFrame(most).duration, 1);
    EXPECT_TRUE(sameBits(animation.getFrame(most).skeleton, animation.getPose(most)));
}

TEST(AnimationTest, KeyFrameEditing) {
    Animation animation;
    animation.insertKeyFrame(0, keyFrame(1, {}, "a"));
    animation.insertKeyFrame(1, keyFrame(2, {}, "c")); // at the count: appends
    animation.insertKeyFrame(1, keyFrame(3, {}, "b"));
    ASSERT_EQ(animation.getKeyFrameCount(), 3);
    EXPECT_EQ(animation.getKeyFrame(0).sound + animation.getKeyFrame(1).sound +
                  animation.getKeyFrame(2).sound,
              "abc");
    animation.swapKeyFrame(0, 2);
    EXPECT_EQ(animation.getKeyFrame(0).sound, "c");
    EXPECT_EQ(animation.getKeyFrame(2).sound, "a");
    animation.removeKeyFrame(1);
    animation.removeKeyFrame(0);
    animation.removeKeyFrame(0);
    EXPECT_EQ(animation.getKeyFrameCount(), 0);
    EXPECT_EQ(animation.getFrameCount(), 0);
}
