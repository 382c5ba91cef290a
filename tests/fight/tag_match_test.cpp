/*
 * Checks four-fighter tag matches: the partners in slots 1 and 3 wait parked outside at x = ∓448,
 * and a partner walks in when the fighter in play taunts or falls. The test sets health directly
 * and advances frames with run() between checks, so the order and spacing of the steps carry the
 * timing.
 */
#include "support/sim_fixture.h"

#include <vector>

namespace {
using sim::press;

class TagMatchTest : public sim::SimTest {
protected:
    // A slot is in play when taggedIn, measured against all four players, says so.
    static bool inPlay(const Game& game, int slot) {
        return game.players[slot].taggedIn(Player::Others(game.players, 4));
    }
    static void run(Game& game, int steps) {
        for (int i = 0; i < steps; i++)
            game.advanceFrame();
    }
};

TEST_F(TagMatchTest, PartnersWaitOutsideAndComeInOnATauntOrAFall) {
    // A taunt long enough for the partner to walk all the way in before it ends.
    sim::registerAnimation("sim_Taunt", MoveCategory::Taunt, {sim::key(120)});
    Game game;
    startMatch(game, 4);
    EXPECT_EQ(game.players[1].state.position, Vector2(-448, 0)) << "walked out and parked";
    EXPECT_EQ(game.players[3].state.position, Vector2(448, 0));
    EXPECT_EQ(game.players[3].state.facing, -1);
    EXPECT_TRUE(inPlay(game, 0));
    EXPECT_FALSE(inPlay(game, 1));

    step(game, {"P"});
    ASSERT_EQ(game.players[0].state.moveIndex, Move::Taunt);
    game.advanceFrame();
    EXPECT_EQ(game.players[1].state.position.x, -144) << "brought in at the edge of the zone";
    EXPECT_EQ(game.players[1].state.moveIndex, Move::TagIn);
    // From -144 to -75 + 16 = -59 is 85 units, covered within these 100 frames while fighter 0 is
    // still taunting.
    run(game, 100);
    EXPECT_EQ(game.players[1].state.position.x, -75 + 16) << "walks 16 past its partner";
    EXPECT_EQ(game.players[1].state.moveIndex, Move::Stand);
    EXPECT_EQ(game.players[0].state.moveIndex, Move::Taunt);
    // Only after the taunt runs on does fighter 0 take tag order 1 and the opponent retarget to
    // slot 1.
    run(game, 25);
    EXPECT_EQ(game.players[0].state.tagOrder, 1);
    EXPECT_TRUE(inPlay(game, 1));
    EXPECT_EQ(game.players[2].getTarget(Player::Others(game.players, 4)), 1);
    run(game, 120);
    EXPECT_EQ(game.players[0].state.position, Vector2(-448, 0)) << "the taunting partner walked out";

    // Zero health is enough; one frame later the fall is noticed.
    game.players[2].state.health = 0;
    game.advanceFrame();
    EXPECT_EQ(game.players[3].state.moveIndex, Move::TagIn) << "a fallen partner is replaced";
    EXPECT_GT(game.players[3].state.position.x, game.players[2].state.position.x);
    run(game, 30);
    EXPECT_EQ(game.players[2].state.tagOrder, -1);
    EXPECT_TRUE(inPlay(game, 3));
    EXPECT_EQ(game.state.roundResult, 0) << "the team fights on with its partner";
    // Slot 3 was its team's last fighter, so this fall ends the round.
    game.players[3].state.health = 0;
    game.advanceFrame();
    EXPECT_EQ(game.state.roundResult, 1);
    EXPECT_EQ(game.state.wins[0], 1);
}
} // namespace
