// The move generator's two ways of taking reach from moving in. A step draws the strike back by
// what it has moved, so at range its boxes are where they were and it ends where it started; a
// lunge moves the fighter for real and is back to the move's own speed before the strike, so a
// cancel out of its recovery keeps nothing of it. Neither moves a fighter faster than a dash.

#include "moves/strike.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A standing straight: 2 lead frames, 6 of wind-up, 2 active, 8 of recovery, 3 settling.
Strike straight(bool cancelRecovery) {
    const Pose guard = stance();
    Pose hit = guard;
    hit.extendArm(1, 0);
    return {.from = starts::standing,
            .base = guard,
            .windUp = guard,
            .hit = hit,
            .timing = {2, 6, 2, 8, 3},
            .effect = {8, 17, 12, {2, 0}},
            .limb = {J::Wrist1, J::Hand1},
            .cancelRecovery = cancelRecovery};
}

// Where the front of the strike's hit box is in the world on each active frame, starting at 0.
std::vector<float> boxFronts(const Animation& a) {
    const step::Motion m = step::travel(a, a.getFrameCount());
    std::vector<float> fronts;
    for (int f = 0; f < a.getFrameCount(); ++f)
        for (const HitBox& box : a.keyFrames[a.locate(f).index].hitBoxes)
            fronts.push_back(m.at[f] + box.x + box.w);
    return fronts;
}

float fastest(const Animation& a) {
    float most = 0;
    for (const float v : step::travel(a, a.getFrameCount()).speed)
        most = std::max(most, std::abs(v));
    return most;
}

TEST(StrikeMotion, AStepStrikesWhereTheStillStrikeDidAndEndsWhereItStarted) {
    const Animation still = strikeMove(straight(false));
    Strike s = straight(false);
    s.step = 12;
    const Animation stepped = strikeMove(s);
    ASSERT_EQ(stepped.getFrameCount(), still.getFrameCount());
    const std::vector<float> before = boxFronts(still), after = boxFronts(stepped);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-3f) << "active frame " << i;
    EXPECT_NEAR(step::travel(stepped, stepped.getFrameCount()).at.back(), 0, 1e-3f);
    EXPECT_LE(fastest(stepped), step::MaxSpeed + 1e-3f);
}

TEST(StrikeMotion, ALungeMovesInBeforeTheStrikeAndKeepsNoSpeedForACancel) {
    Strike s = straight(true);
    s.lunge = 12;
    s.hit.bendArm(1, 12, 0);
    const Animation lunging = strikeMove(s);
    const Animation still = strikeMove(straight(true));
    const std::vector<float> before = boxFronts(still), after = boxFronts(lunging);
    ASSERT_FALSE(after.empty());
    // The shorter arm, carried 12 further, reaches about as far.
    EXPECT_NEAR(after.front(), before.front(), 1.0f);
    const step::Motion m = step::travel(lunging, lunging.getFrameCount());
    const int active = step::firstActiveFrame(lunging);
    EXPECT_NEAR(m.at.back(), 12, 1e-3f) << "the fighter ends where it lunged to";
    for (int f = active; f < lunging.getFrameCount(); ++f) {
        EXPECT_EQ(m.speed[f], 0) << "frame " << f << " still moves; a cancel would slide on";
        EXPECT_NEAR(m.at[f], 12, 1e-3f);
    }
    EXPECT_LE(fastest(lunging), step::MaxSpeed + 1e-3f);
}

TEST(StrikeMotion, MovesThatWouldBeUnsafeAreRefused) {
    Strike cancellable = straight(true);
    cancellable.step = 8; // a cancel would start the next move at the stepped position
    Strike tooFar = straight(false);
    tooFar.step = 30; // 6 frames to move in: faster than a dash
    Strike lungeTooFar = straight(true);
    lungeTooFar.lunge = 30;
    for (const Strike& s : {cancellable, tooFar, lungeTooFar})
        EXPECT_THROW(strikeMove(s), std::invalid_argument);
}

} // namespace
