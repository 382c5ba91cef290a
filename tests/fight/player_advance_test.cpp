/*
 * Tests a fighter's step, alone through Player::advanceFrame or in a whole Game: taking or
 * blocking a hit box, the hit freeze, knock-down and knock-out, push-apart and stage limits,
 * control by input and motions, input kept while frozen, and head turning. exchange() builds two
 * fighters by hand, with the attacker already inside a jab, so one defender step resolves the
 * blow. stepUntilStruck() and moveTrail() drive a whole Game and watch one fighter's health and
 * move.
 */
#include "support/sim_fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {
using sim::press;
using sim::timesPlayed;

class PlayerAdvanceTest : public sim::SimTest {
protected:
    // A jab at its first active frame at x -15 facing right, and a fighter standing at x 15.
    std::vector<Player> exchange(int damage, bool knockdown = false) {
        // Each call registers sim_probe again in Custom01, so one case's damage and knockdown
        // replace the previous case's.
        HitBox box = sim::jabBox(damage);
        box.knockdown = knockdown;
        sim::registerAttack("sim_probe", box);
        config.moves[Move::Custom01] = "sim_probe";
        // Distinct id and team make each fighter the other's opponent without startMatch.
        std::vector<Player> both(2);
        for (int i = 0; i < 2; i++) {
            both[i].setConfig(config);
            both[i].id = i;
            both[i].team = i;
        }
        both[0].state.position = {-15, 0};
        both[0].state.moveIndex = Move::Custom01;
        both[0].state.moveFrame = 2;
        both[1].state.position = {15, 0};
        // Facing -1 means holding right is holding back, which the block cases rely on.
        both[1].state.facing = -1;
        return both;
    }

    // Steps until fighter `defender` changes move (at most `limit` steps) and returns the steps.
    static int stepUntilStruck(Game& game, int defender, int limit = 10) {
        // Health and move are read before each step, and the first step that changes either counts
        // as the strike.
        for (int steps = 1; steps <= limit; steps++) {
            const int health = game.players[defender].state.health;
            const int move = game.players[defender].state.moveIndex;
            game.advanceFrame();
            if (game.players[defender].state.health != health ||
                game.players[defender].state.moveIndex != move)
                return steps;
        }
        // Returns -1 if nothing changes within `limit` steps; callers assert a positive result.
        return -1;
    }

    // The distinct moves a fighter goes through over `steps` steps.
    static std::vector<int> moveTrail(Game& game, int fighter, int steps) {
        // The trail starts with the current move and collapses only consecutive repeats, so a move
        // entered twice at different times appears twice.
        std::vector<int> trail = {game.players[fighter].state.moveIndex};
        for (int i = 0; i < steps; i++) {
            game.advanceFrame();
            if (game.players[fighter].state.moveIndex != trail.back())
                trail.push_back(game.players[fighter].state.moveIndex);
        }
        return trail;
    }
};

TEST_F(PlayerAdvanceTest, AHitBoxIsTakenOrBlocked) {
    struct Case {
        const char* what;
        int damage;
        bool knockdown;
        const char* input;
        int move;
        float y;
        int health;
        int stun;
        float velocityX;
        const char* sound;
    };
    // The defender moves at -5 before the step: a hit adds the force, a block sets it; friction
    // then takes 0.25 off on the ground.
    const Case cases[] = {
        {"hit", 12, false, "", Move::Stand, 0, 88, 15, -2.75f, "hit_hard"},
        {"damage 11 is hard", 11, false, "", Move::Stand, 0, 89, 15, -2.75f, "hit_hard"},
        {"damage 10 is light", 10, false, "", Move::Stand, 0, 90, 15, -2.75f, "hit_light"},
        {"standing block", 12, false, "r", Move::StandBlock, 0, 100, 8, 1.75f, "block"},
        {"crouching block", 12, false, "dr", Move::CrouchBlock, 0, 100, 8, 1.75f, "block"},
        {"crouching hit", 12, false, "d", Move::CrouchCombo, 0, 88, 15, -2.75f, "hit_hard"},
        {"blocking needs back, not forward", 12, false, "l", Move::StandCombo, 0, 88, 15, -2.75f, "hit_hard"},
        {"knock-down on the ground: up at once", 12, true, "", Move::GetUp, 0, 88, 0, -2.75f, "hit_hard"},
        {"in the air", 12, false, "", Move::JumpCombo, 20, 88, 0, -3, "hit_hard"},
        {"damage 0 does nothing", 0, false, "", Move::Stand, 0, 100, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Resets the sound counts, so timesPlayed sees only this case's step.
        sim::silence();
        std::vector<Player> both = exchange(c.damage, c.knockdown);
        Player& defender = both[1];
        defender.state.position.y = c.y;
        defender.state.velocity.x = -5;
        // The crouching cases start from Crouch and the air case from Jump, because the move the
        // defender is in decides which reaction the blow gives.
        if (c.move == Move::CrouchBlock || c.move == Move::CrouchCombo)
            defender.state.moveIndex = Move::Crouch;
        if (c.move == Move::JumpCombo) defender.state.moveIndex = Move::Jump;
        defender.input = press(c.input);
        // Every fighter reads the others from this copy, so the defender's own changes during its
        // step do not feed back into its collision check.
        const std::vector<Player> start = both;
        defender.advanceFrame(start);
        // Stand in the table means a standing hit, which puts the defender in StandCombo; at
        // damage 0 the defender stays in Stand.
        const int expectedMove = c.move == Move::Stand ? Move::StandCombo : c.move;
        EXPECT_EQ(defender.state.moveIndex, c.damage > 0 ? expectedMove : Move::Stand) << c.what;
        EXPECT_EQ(defender.state.health, c.health) << c.what;
        EXPECT_EQ(defender.state.stun, c.stun) << c.what;
        EXPECT_EQ(defender.state.velocity.x, c.velocityX) << c.what;
        // A hit requests a freeze equal to its damage (12 gives 12). A block, recognised here by
        // health still at 100, requests a fixed 8, and damage 0 requests none.
        EXPECT_EQ(defender.state.freezeRequest, c.damage > 0 ? (c.health == 100 ? 8 : c.damage) : 0)
            << c.what;
        // Exactly one sound plays per struck case: hit_hard from damage 11 up, hit_light at 10 and
        // below, block on a block, and none at damage 0.
        for (const char* sound : {"hit_hard", "hit_light", "block"})
            EXPECT_EQ(timesPlayed(sound), c.sound && std::string(sound) == c.sound ? 1 : 0)
                << c.what << ": " << sound;
    }
}

TEST_F(PlayerAdvanceTest, AHitFreezesEveryoneForTheDamageTaken) {
    Game game;
    startMatch(game, 2);
    game.players[0].state.position = {-15, 0};
    game.players[1].state.position = {15, 0};
    game.players[0].input = press("A");
    ASSERT_GT(stepUntilStruck(game, 1), 0);
    EXPECT_EQ(game.players[1].state.health, 88);
    EXPECT_EQ(game.players[1].state.moveIndex, Move::StandCombo);
    EXPECT_EQ(timesPlayed("hit_hard"), 1);

    std::vector<int> attackerFrames;
    // On the first step after the blow the attacker holds freeze 12, the damage, and the defender
    // holds -12, the negative sign marking the fighter that shakes. The attacker's moveFrame then
    // stays put for 12 steps and moves on by one on the 13th.
    for (int i = 0; i < 13; i++) {
        game.advanceFrame();
        if (i == 0) {
            EXPECT_EQ(game.players[0].state.freeze, 12);
            EXPECT_EQ(game.players[1].state.freeze, -12) << "the struck fighter shakes";
        }
        attackerFrames.push_back(game.players[0].state.moveFrame);
    }
    const int held = attackerFrames.front();
    EXPECT_EQ(std::count(attackerFrames.begin(), attackerFrames.end(), held), 12) << "frozen for 12 steps";
    EXPECT_EQ(attackerFrames.back(), held + 1);
}

TEST_F(PlayerAdvanceTest, AnAirHitEndsInGetUpAndAKnockOutStaysDown) {
    Game game;
    startMatch(game, 2);
    game.players[0].state.position = {-15, 0};
    game.players[1].state.position = {15, 20};
    game.players[1].state.velocity = {0, 2};
    game.players[1].state.moveIndex = Move::Jump;
    game.players[0].input = press("A");
    EXPECT_EQ(moveTrail(game, 1, 120),
              (std::vector<int>{Move::Jump, Move::JumpCombo, Move::GetUp, Move::Stand}));

    struct Case {
        int knockDownLength;
        int tagOrder;
    };
    // Lying holds moveFrame at 15, so only a knock-down of 15 frames or fewer ever finishes.
    for (const Case c : {Case{12, -1}, Case{15, -1}, Case{20, 0}}) {
        // registerMoveset rebuilds the config with this knock-down length, so each case starts
        // from a fresh moveset before the sweep is added.
        config = sim::registerMoveset(c.knockDownLength);
        HitBox sweep = sim::jabBox(12);
        sweep.knockdown = true;
        sim::registerAttack("sim_sweep", sweep);
        config.moves[Move::Custom00] = "sim_sweep";
        Game fall;
        startMatch(fall, 2);
        fall.players[0].state.position = {-15, 0};
        fall.players[1].state.position = {15, 0};
        // With health 5, the 12-damage sweep is a knock-out. That sets a 120-step slow motion and
        // throws the defender to the right, away from the attacker on the left, and up.
        fall.players[1].state.health = 5;
        fall.players[0].input = press("A");
        ASSERT_GT(stepUntilStruck(fall, 1), 0);
        EXPECT_EQ(fall.state.slowMotion, 120);
        EXPECT_EQ(fall.players[1].state.velocity, Vector2(2, 3)) << "thrown back and up";
        for (int i = 0; i < 200; i++)
            fall.advanceFrame();
        EXPECT_EQ(fall.players[1].state.moveIndex, Move::KnockDown);
        EXPECT_EQ(fall.players[1].state.position.y, 0);
        // tagOrder -1 takes the fallen fighter out of play; it is set only when the knock-down
        // plays out, so at length 20 it stays 0.
        EXPECT_EQ(fall.players[1].state.tagOrder, c.tagOrder) << "knock-down of " << c.knockDownLength;
    }
}

TEST_F(PlayerAdvanceTest, FightersKeepApartAndInsideTheViewAndStage) {
    struct Case {
        const char* what;
        float x0;
        float x1;
        float end0;
        float end1;
    };
    const Case cases[] = {
        {"same x right of centre", 10, 10, -15, -15},
        {"same x left of centre", -10, -10, 15, 15},
        {"close", 0, 10, -15, 25},
        {"beyond the view", -100, 300, -12, 212},
        // So far out that a unit step no longer moves a float: the push must still end.
        {"flung out of float range", 1e8f, 1e8f, 368, 368},
    };
    // One Game step from each pair of start positions; end positions are compared exactly. At 1e8,
    // adding one unit rounds away, so that case checks the push-apart still finishes and clamps
    // both fighters to the stage edge at 368.
    for (const Case& c : cases) {
        Game game;
        startMatch(game, 2);
        game.players[0].state.position.x = c.x0;
        game.players[1].state.position.x = c.x1;
        game.advanceFrame();
        EXPECT_EQ(game.players[0].state.position.x, c.end0) << c.what;
        EXPECT_EQ(game.players[1].state.position.x, c.end1) << c.what;
    }
    Player lone;
    lone.setConfig(config);
    lone.state.position.x = 400;
    // With only itself as the other fighter, or with no others, only the stage edge limits x,
    // clamping 400 to 368.
    lone.advanceFrame(std::vector<Player>{lone});
    EXPECT_EQ(lone.state.position.x, 368);
    lone.state.position.x = 400;
    lone.advanceFrame({});
    EXPECT_EQ(lone.state.position.x, 368) << "no one in play: only the stage limits";
}

TEST_F(PlayerAdvanceTest, PlayerControlWalksJumpsAndStartsMotions) {
    Game game;
    startMatch(game, 2);
    step(game, {"r", "r"});
    EXPECT_EQ(game.players[0].state.moveIndex, Move::WalkForwards);
    EXPECT_EQ(game.players[1].state.moveIndex, Move::WalkBackwards) << "facing -1: right is back";
    // The jump move starts with velocity.x still 0; the 1.5 impulse shows only on the following
    // step.
    step(game, {"ur"});
    EXPECT_EQ(game.players[0].state.moveIndex, Move::JumpForwards);
    EXPECT_EQ(game.players[0].state.velocity.x, 0);
    step(game);
    EXPECT_EQ(game.players[0].state.velocity.x, 1.5f) << "the jump's impulse carries it";
    EXPECT_GT(game.players[0].state.position.y, 0);

    Game motions;
    // Custom01 gets sim_jab so the 236A motion has an animation to start.
    config.moves[Move::Custom01] = "sim_jab";
    config.motions[Move::Custom00] = "6A";
    config.motions[Move::Custom01] = "236A";
    startMatch(motions, 2);
    // Down, down-forward, then forward with A ends in 6A as well, so both motions match and the
    // longer 236A is chosen.
    for (const char* keys : {"d", "dr", "rA"})
        step(motions, {keys});
    EXPECT_EQ(motions.players[0].state.moveIndex, Move::Custom01) << "236A beats 6A";
    EXPECT_EQ(motions.players[0].state.inputHistory[0].toWord(), 0u) << "a started motion clears the history";
}

TEST_F(PlayerAdvanceTest, AFrozenFighterStillRecordsItsInput) {
    config.motions[Move::Custom00] = "236A";
    Player p;
    p.setConfig(config);
    // Four steps take freeze from 4 to 0. During the first three the fighter stays in Stand, but
    // its inputs still go into the history, so on the fourth the 236A motion they formed starts
    // Custom00.
    p.state.freeze = 4;
    for (const char* keys : {"d", "dr", "rA"}) {
        p.input = press(keys);
        // The fighter sees only a copy of itself as the other fighter.
        p.advanceFrame(std::vector<Player>{p});
        EXPECT_EQ(p.state.moveIndex, Move::Stand) << "frozen at " << keys;
    }
    p.advanceFrame(std::vector<Player>{p});
    EXPECT_EQ(p.state.freeze, 0);
    EXPECT_EQ(p.state.moveIndex, Move::Custom00);
}
TEST_F(PlayerAdvanceTest, TheHeadTurnsTowardsTheTargetWithinLimits) {
    Frame upright = sim::key(10, {}, true);
    // Every joint sits at (0, 100).
    upright.skeleton.joints.fill({0, 100});
    sim::registerAnimation("sim_Stand", MoveCategory::Stand, {upright});
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        const char* what;
        Vector2 target;
        int stun;
        float expected;
    };
    // Facing right, the angle is held between -pi/4 and pi/4. Facing left, it is held within pi/4
    // of pi, so a steep target gives 3pi/4 or -3pi/4, while atan2(50, -100) already lies inside
    // that range. A stunned fighter looks straight along its facing.
    const Case cases[] = {
        {"level, right", {100, 0}, 0, 0},
        {"45 degrees up", {100, 100}, 0, pi / 4},
        {"steeply up: held at 45", {100, 300}, 0, pi / 4},
        {"steeply down: held at -45", {100, -300}, 0, -pi / 4},
        {"level, left", {-100, 0}, 0, pi},
        {"up and left", {-100, 50}, 0, std::atan2(50.0f, -100.0f)},
        {"steeply up and left", {-100, 300}, 0, 3 * pi / 4},
        {"steeply down and left", {-100, -300}, 0, -3 * pi / 4},
        {"stunned looks ahead", {-100, 300}, 5, pi},
    };
    for (const Case& c : cases) {
        std::vector<Player> both(2);
        for (int i = 0; i < 2; i++) {
            both[i].setConfig(config);
            both[i].id = i;
            both[i].team = i;
        }
        both[1].state.position = c.target;
        // Facing is turned towards the target, so each case measures the angle on the side the
        // fighter faces.
        both[0].state.facing = c.target.x > 0 ? 1 : -1;
        both[0].state.stun = c.stun;
        const std::vector<Player> start = both;
        both[0].advanceFrame(start);
        EXPECT_FLOAT_EQ(both[0].state.lookAngle, c.expected) << c.what;
    }
}
} // namespace
