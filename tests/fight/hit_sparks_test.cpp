// Sparks are read from the match state: one at the contact on the step a blow lands, ageing
// through the hit stop, of the kind the blow was (hit, heavy hit, block), and the same after a
// snapshot is restored, since nothing of theirs lives outside the snapshot.

#include "fight/hit_sparks.h"
#include "support/sim_fixture.h"

#include <string>
#include <vector>

namespace {
class HitSparksTest : public sim::SimTest {
protected:
    // Two fighters 35 apart; slot 0's A is a jab of `damage` reaching 40 ahead at chest height.
    void setUpExchange(Game& game, int damage) {
        sim::registerAttack("sim_spark_jab", sim::jabBox(damage));
        config.moves[Move::Custom00] = "sim_spark_jab";
        startMatch(game, 2);
        game.players[0].state.position = {-20, 0};
        game.players[1].state.position = {15, 0};
        step(game);
    }

    static std::vector<HitSpark> sparks(const Game& game) {
        return getHitSparks(Player::Others(game.players, 2));
    }

    // Steps with `defence` held by the fighter in slot 1 until a spark shows; the steps taken.
    int stepUntilSpark(Game& game, std::string_view defence) {
        step(game, {"A", defence});
        for (int steps = 1; steps <= 12; ++steps) {
            if (!sparks(game).empty()) return steps;
            step(game, {"", defence});
        }
        return -1;
    }
};

TEST_F(HitSparksTest, OneSparkPerBlowOfItsKindAtTheContactAgeingThroughTheHitStop) {
    struct Case {
        int damage;
        const char* defence; // slot 1 faces left: holding right is holding back
        HitSpark::Kind kind;
    };
    for (const Case& c : {Case{4, "", HitSpark::Hit}, Case{10, "", HitSpark::Hit},
                          Case{11, "", HitSpark::HeavyHit}, Case{12, "r", HitSpark::Block}}) {
        Game game;
        setUpExchange(game, c.damage);
        ASSERT_GT(stepUntilSpark(game, c.defence), 0) << "damage " << c.damage;
        std::vector<HitSpark> seen = sparks(game);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, c.kind) << "damage " << c.damage;
        EXPECT_EQ(seen[0].age, 0);
        EXPECT_EQ(seen[0].direction, 1);
        // Inside the jab's reach and the struck body (x 5 to 20 by then, chest height).
        EXPECT_GE(seen[0].point.x, 5.0f);
        EXPECT_LE(seen[0].point.x, 20.0f + 2.0f);
        EXPECT_GE(seen[0].point.y, 30.0f);
        EXPECT_LE(seen[0].point.y, 60.0f);
        const Vector2 contact = seen[0].point;
        int age = 0;
        for (int steps = 0; steps < 30 && !sparks(game).empty(); ++steps) {
            seen = sparks(game);
            EXPECT_EQ(seen[0].age, age) << "damage " << c.damage;
            EXPECT_EQ(seen[0].point, contact) << "the contact stays put through the hit stop";
            ++age;
            step(game, {"", c.defence});
        }
        EXPECT_GE(age, 3) << "a spark lasts a few frames";
        EXPECT_LE(age, seen[0].life);
        // Gone for good once the hit stop is over, while the struck fighter still reels.
        for (int steps = 0; steps < 10; ++steps) {
            EXPECT_TRUE(sparks(game).empty());
            step(game, {"", c.defence});
        }
    }
}

TEST_F(HitSparksTest, ARestoredSnapshotShowsTheSameSpark) {
    Game game;
    setUpExchange(game, 12);
    ASSERT_GT(stepUntilSpark(game, ""), 0);
    step(game);
    step(game);
    const Game::SaveState during = game.saveState();
    const std::vector<HitSpark> before = sparks(game);
    ASSERT_EQ(before.size(), 1u);
    for (int steps = 0; steps < 40; ++steps)
        step(game);
    ASSERT_TRUE(sparks(game).empty());
    game.loadState(during);
    const std::vector<HitSpark> after = sparks(game);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].kind, before[0].kind);
    EXPECT_EQ(after[0].age, before[0].age);
    EXPECT_EQ(after[0].point, before[0].point);
}

TEST_F(HitSparksTest, NoSparkWithoutABlow) {
    Game game;
    setUpExchange(game, 12);
    game.players[1].state.position = {60, 0}; // out of the jab's reach
    step(game, {"A"});
    for (int steps = 0; steps < 20; ++steps) {
        EXPECT_TRUE(sparks(game).empty());
        step(game);
    }
}
} // namespace
