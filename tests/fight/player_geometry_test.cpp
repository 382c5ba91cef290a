/*
 * Tests how Player turns its current animation frame into world geometry, and the rules that use
 * it. Covered are: mirroring and offset by facing and position, the knock-down pose chosen by
 * flight, key-frame lookup from frame lengths, tag order deciding who is in play and targeted, the
 * airborne bounding box, and one strike per key frame. fighter() sets only config, id, team,
 * position and facing, so each case adds just the state it needs.
 */
#include "support/sim_fixture.h"

#include <vector>

namespace {
class PlayerGeometryTest : public sim::SimTest {
protected:
    Player fighter(int id, int team, Vector2 position, int facing) {
        Player p;
        p.setConfig(config);
        p.id = id;
        p.team = team;
        p.state.position = position;
        p.state.facing = facing;
        return p;
    }
};

// Traced at x 100 facing -1: the hit box at x 10 with width 20 becomes 100 - 10 - 20 = 70, and the
// hurt box at -4 with width 10 becomes 100 + 4 - 10 = 94. Joint (3, 13) becomes (97, 13), and the
// x of force and impulse change sign. Facing 1 at (-20, 30) adds the position instead: x -20 + 10
// = -10, y 50 + 30 = 80. The skeleton's draw order reverses between the two facings.
TEST_F(PlayerGeometryTest, FrameIsMirroredForFacingAndMovedToThePosition) {
    Frame shown = sim::key(5, {2, 1});
    HitBox hit;
    hit.x = 10;
    hit.y = 50;
    hit.w = 20;
    hit.h = 10;
    hit.force = {3, 1};
    shown.hitBoxes = {hit};
    shown.hurtBoxes = {{-4, 60, 10, 60, 0}};
    for (int j = 0; j < Skeleton::JointCount; j++)
        shown.skeleton.joints[j] = {static_cast<float>(j), static_cast<float>(10 + j)};
    sim::registerAnimation("sim_pose", MoveCategory::Normal, {shown});
    config.moves[Move::Custom00] = "sim_pose";

    Player p = fighter(0, 0, {100, 0}, -1);
    p.state.moveIndex = Move::Custom00;
    const Frame f = p.getFrame();
    ASSERT_EQ(f.hitBoxes.size(), 1u);
    EXPECT_EQ(static_cast<Rectangle>(f.hitBoxes[0]), (Rectangle{70, 50, 20, 10}));
    EXPECT_EQ(f.hitBoxes[0].force, Vector2(-3, 1));
    ASSERT_EQ(f.hurtBoxes.size(), 1u);
    EXPECT_EQ(static_cast<Rectangle>(f.hurtBoxes[0]), (Rectangle{94, 60, 10, 60}));
    EXPECT_EQ(f.impulse, Vector2(-2, 1));
    EXPECT_EQ(f.skeleton.joints[3], Vector2(97, 13));
    EXPECT_EQ(f.skeleton.order, (std::array<int32_t, 6>{3, 1, 5, 4, 2, 0}));
    EXPECT_EQ(p.getHitBoxes(), f.hitBoxes);
    EXPECT_EQ(p.getSkeleton().joints, f.skeleton.joints);

    p.state.facing = 1;
    p.state.position = {-20, 30};
    const Frame right = p.getFrame();
    EXPECT_EQ(static_cast<Rectangle>(right.hitBoxes[0]), (Rectangle{-10, 80, 20, 10}));
    EXPECT_EQ(right.hitBoxes[0].force, Vector2(3, 1));
    EXPECT_EQ(right.skeleton.order, (std::array<int32_t, 6>{0, 2, 4, 5, 1, 3}));

    // Custom01 has no animation, so the frame is a default one with no boxes and unmoved joints.
    p.state.moveIndex = Move::Custom01; // no animation: a default frame, unmoved
    EXPECT_TRUE(p.getFrame().hitBoxes.empty());
    EXPECT_EQ(p.getSkeleton().joints, Skeleton().joints);
}

TEST_F(PlayerGeometryTest, KnockDownHoldsItsFlightAndLyingPoses) {
    struct Case {
        const char* what;
        float y;
        float velocityY;
        int moveFrame;
        int expected;
    };
    // Off the ground, getFrame picks moveFrame from vertical speed: 3 while rising at 2, 4 at
    // speed 1, and while falling at least 9, with 14 read as 11. On the ground the lying pose is
    // capped at 15, and earlier frames are kept.
    const Case cases[] = {
        {"rising", 10, 2, 9, 3},     {"falling", 10, -2, 9, 9}, {"falling late", 10, -2, 14, 11},
        {"at the top", 10, 1, 9, 4}, {"lying", 0, 0, 20, 15},   {"lying early", 0, 0, 7, 7},
    };
    for (const Case& c : cases) {
        Player p = fighter(0, 0, {0, c.y}, 1);
        p.state.velocity.y = c.velocityY;
        p.state.moveIndex = Move::KnockDown;
        p.state.moveFrame = c.moveFrame;
        // getFrame writes the chosen moveFrame back into state, which is why the test reads state
        // rather than the returned frame.
        p.getFrame();
        EXPECT_EQ(p.state.moveFrame, c.expected) << c.what;
    }
    Player standing = fighter(0, 0, {0, 10}, 1);
    standing.state.moveFrame = 20;
    standing.getFrame();
    EXPECT_EQ(standing.state.moveFrame, 20) << "only the knock-down is held";
}

TEST_F(PlayerGeometryTest, KeyFrameIndexFollowsStartFrames) {
    sim::registerAnimation("sim_three", MoveCategory::Normal, {sim::key(3), sim::key(2), sim::key(4)});
    config.moves[Move::Custom00] = "sim_three";
    Player p = fighter(0, 0, {}, 1);
    p.state.moveIndex = Move::Custom00;
    // Key frames of 3, 2 and 4 frames: moveFrame 0 to 2 is key 0, 3 and 4 are key 1, and 5 onwards
    // is key 2, which holds past the animation's 9 frames.
    const int expected[] = {0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2};
    for (int frame = 0; frame < 12; frame++) {
        p.state.moveFrame = frame;
        EXPECT_EQ(p.getKeyFrame(), expected[frame]) << "moveFrame " << frame;
    }
    p.state.moveIndex = Move::Custom01;
    EXPECT_EQ(p.getKeyFrame(), 0) << "no animation";
}

TEST_F(PlayerGeometryTest, TagOrderDecidesWhoIsInPlay) {
    struct Case {
        const char* what;
        int order0;
        int order1;
        bool in0;
        bool in1;
    };
    // Within a team, the fighter with the lowest tagOrder of 0 or more is in play, and a tie goes
    // to the lower id; -1 marks a fallen fighter. getTarget returns the opponent's index in play,
    // or -1 if there is none.
    const Case cases[] = {
        {"tie: lower id", 0, 0, true, false},
        {"after a taunt the partner", 1, 0, false, true},
        {"a fallen partner leaves the other in", -1, 3, false, true},
        {"both fallen", -1, -1, false, false},
    };
    for (const Case& c : cases) {
        std::vector<Player> team = {fighter(0, 0, {-30, 0}, 1), fighter(1, 0, {-400, 0}, 1),
                                    fighter(2, 1, {50, 0}, -1)};
        team[0].state.tagOrder = c.order0;
        team[1].state.tagOrder = c.order1;
        EXPECT_EQ(team[0].taggedIn(team), c.in0) << c.what;
        EXPECT_EQ(team[1].taggedIn(team), c.in1) << c.what;
        EXPECT_EQ(team[2].getTarget(team), c.in0 ? 0 : (c.in1 ? 1 : -1)) << c.what;
    }
    std::vector<Player> duel = {fighter(0, 0, {-30, 0}, 1), fighter(1, 1, {50, 0}, -1)};
    // The camera centre is the midpoint of -30 and 50, which is 10. Once the opponent is out of
    // play, it is the fighter's own position.
    EXPECT_EQ(duel[0].getCameraCenter(duel), Vector2(10, 0));
    duel[1].state.tagOrder = -1;
    EXPECT_EQ(duel[0].getTarget(duel), -1);
    EXPECT_EQ(duel[0].getCameraCenter(duel), Vector2(-30, 0));
}

TEST_F(PlayerGeometryTest, BoundingBoxReachesTheGroundWhileAirborne) {
    Frame pose = sim::key(5);
    for (int j = 0; j < Skeleton::JointCount; j++)
        pose.skeleton.joints[j] = {static_cast<float>(j % 5) - 2, 70 - static_cast<float>(j) * 70 / 18};
    sim::registerAnimation("sim_tall", MoveCategory::Jump, {pose});
    config.moves[Move::Jump] = "sim_tall";
    Player p = fighter(0, 0, {0, 50}, 1);
    p.state.moveIndex = Move::Jump;
    // Joints span x -2 to 2 and reach y 70 above a position at height 50, so the box top is 120.
    // Its height of 120 carries it down to the ground at 0.
    EXPECT_EQ(p.getRealBoundingBox(), (Rectangle{-2, 120, 4, 120}));
}

TEST_F(PlayerGeometryTest, EachKeyFrameStrikesOnce) {
    HitBox light = sim::jabBox(12);
    Frame first = sim::key(6);
    first.hitBoxes = {light};
    Frame second = sim::key(2);
    second.hitBoxes = {light};
    sim::registerAnimation("sim_double", MoveCategory::Normal, {first, second, sim::key(2)});
    Frame harmless = sim::key(4);
    harmless.hitBoxes = {sim::jabBox(0)};
    sim::registerAnimation("sim_harmless", MoveCategory::Normal, {harmless});
    config.moves[Move::Custom00] = "sim_double";
    config.moves[Move::Custom01] = "sim_harmless";

    std::vector<Player> both = {fighter(0, 0, {0, 0}, 1), fighter(1, 1, {20, 0}, -1)};
    both[0].state.moveIndex = Move::Custom00;
    std::vector<int> struck;
    for (int frame = 0; frame < 10; frame++) {
        both[0].state.moveFrame = frame;
        const HitBox hit = both[1].getCollision(both);
        if (hit.damage > 0) struck.push_back(frame);
    }
    // The first key frame strikes at moveFrame 0 and the second at 6, where it begins. Later
    // frames of the same key frame do not strike again, and the third key frame has no hit box.
    EXPECT_EQ(struck, (std::vector<int>{0, 6}));

    // Clearing entry 0 of lastHitKeyFrame lets the same defender be struck afresh. A damage-0 box
    // is still returned with its world rectangle and is recorded as key frame 0.
    both[1].state.lastHitKeyFrame[0] = -1;
    both[0].state.moveIndex = Move::Custom01;
    both[0].state.moveFrame = 0;
    const HitBox zero = both[1].getCollision(both);
    EXPECT_EQ(zero.damage, 0);
    EXPECT_EQ(static_cast<Rectangle>(zero), (Rectangle{0, 50, 40, 20})) << "a damage-0 box is still returned";
    EXPECT_EQ(both[1].state.lastHitKeyFrame[0], 0);

    both[1].state.lastHitKeyFrame[0] = -1;
    // A defender with tagOrder -1 gets an empty HitBox even though the boxes overlap.
    both[1].state.tagOrder = -1;
    EXPECT_EQ(both[1].getCollision(both), HitBox()) << "a fighter out of play cannot be struck";
}
} // namespace
