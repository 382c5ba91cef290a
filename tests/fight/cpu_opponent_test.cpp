// The computer opponent plays the ready-made fighters: the same seed replays the same fight,
// its typings bring out the moves they are meant for through the real move selection, it
// blocks an attack it sees coming at a high level and rarely at the lowest, it changes nothing
// but the flag it returns, and at level 8 it beats a button masher.

#include "data/shipped_data.h"
#include "fight/cpu_opponent.h"
#include "fight/cpu_random.h"
#include "fight/game_state.h"
#include "model/move.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using CpuOpponentTest = shipped::FightersTest;

// A duel of two fighters, stepped past the intro.
std::unique_ptr<Game> duel(const PlayerConfig& left, const PlayerConfig& right, int roundsToWin = 3,
                           int roundTime = 99) {
    auto game = std::make_unique<Game>();
    game->players[0].setConfig(left);
    game->players[1].setConfig(right);
    game->init(2, roundsToWin, roundTime);
    while (game->inIntro())
        game->advanceFrame();
    return game;
}

// Random buttons: a direction held for a while, an attack button now and then.
Button::Flag mash(CpuRandom& random, int& direction) {
    if (random.percent(10)) direction = random.below(9);
    Button::Flag f;
    f.Right = direction % 3 == 2;
    f.Left = direction % 3 == 0;
    f.Up = direction / 3 == 2;
    f.Down = direction / 3 == 0;
    if (random.percent(20)) {
        const int b = random.below(4);
        f.A = b == 0;
        f.B = b == 1;
        f.C = b == 2;
        f.D = b == 3;
    }
    return f;
}

// Two opponents fighting for `frames` frames; the inputs they gave, frame after frame.
std::vector<uint32_t> cpuFight(const PlayerConfig& a, const PlayerConfig& b, uint64_t seed, int frames,
                               Game::SaveState* end = nullptr) {
    auto game = duel(a, b);
    CpuOpponent left(*game, 0, 8, seed);
    CpuOpponent right(*game, 1, 5, seed + 1);
    std::vector<uint32_t> inputs;
    for (int f = 0; f < frames; f++) {
        game->players[0].input = left.think(*game);
        game->players[1].input = right.think(*game);
        inputs.push_back(game->players[0].input.toWord() | game->players[1].input.toWord() << 16);
        game->advanceFrame();
    }
    if (end) *end = game->saveState();
    return inputs;
}

TEST_F(CpuOpponentTest, TheSameSeedReplaysTheSameFightAndAnotherSeedPlaysAnother) {
    Game::SaveState first;
    Game::SaveState again;
    Game::SaveState other;
    const std::vector<uint32_t> a = cpuFight(roster[0], roster[3], 7, 3600, &first);
    const std::vector<uint32_t> b = cpuFight(roster[0], roster[3], 7, 3600, &again);
    const std::vector<uint32_t> c = cpuFight(roster[0], roster[3], 8, 3600, &other);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(sim::sameSnapshot(first, again));
    EXPECT_NE(a, c) << "the seed must change the choices";
    EXPECT_LT(first.players[0].health + first.players[1].health, 200) << "a minute of fighting without a hit";
}

// Every move the table says it can type comes out of the real step when typed, facing either
// way; and every special and super of the roster that a player can type from a stance is in it.
TEST_F(CpuOpponentTest, TypedMotionsBringOutTheMoveTheyAreFor) {
    int specials = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        auto game = duel(roster[i], roster[i]);
        const CpuOpponent cpu(*game, 0, 8, 1);
        for (const CpuMoveTable::Entry& e : cpu.moves().moves()) {
            if (e.stance != CpuMoveTable::Stance::Standing && e.stance != CpuMoveTable::Stance::Crouching)
                continue;
            if (e.category == MoveCategory::Special || e.category == MoveCategory::Super) ++specials;
            for (const int facing : {1, -1}) {
                auto fight = duel(roster[i], roster[i]);
                Player& me = fight->players[0];
                me.state.position = {facing == 1 ? -100.0f : 100.0f, 0};
                fight->players[1].state.position = {facing == 1 ? 100.0f : -100.0f, 0};
                for (int f = 0; f < 5; f++)
                    fight->advanceFrame();
                ASSERT_EQ(me.state.facing, facing);
                for (const CpuKey& key : e.keys) {
                    me.input = key.toFlag(facing);
                    fight->advanceFrame();
                }
                EXPECT_EQ(me.getAnimation(me.state.moveIndex), e.animation)
                    << "fighter " << i << " typing " << me.config.motions[e.slot] << " facing " << facing
                    << " got " << me.config.moves[me.state.moveIndex];
            }
        }
        // The motions a player types for specials from a stance are all in the table.
        for (int s = Move::Custom00; s < Move::Total; ++s) {
            const Animation* a = g::save.getAnimation(roster[i].moves[s]);
            if (!a || roster[i].motions[s].size() < 3 || a->category != MoveCategory::Special) continue;
            if (!a->from[MoveCategory::Stand]) continue;
            bool found = false;
            for (const CpuMoveTable::Entry& e : cpu.moves().moves())
                found = found || e.animation == a;
            EXPECT_TRUE(found) << "fighter " << i << " cannot type " << roster[i].motions[s];
        }
    }
    EXPECT_GT(specials, 6);
}

// A fighter without attacks: it cannot strike first, so all it can do is move and block.
PlayerConfig stancesOnly(const PlayerConfig& from) {
    PlayerConfig c;
    for (int s = 0; s < Move::Custom00; ++s)
        c.moves[s] = from.moves[s];
    return c;
}

// Seat 0 throws its slowest single-button standing normal from as far as it reaches, at an
// opponent in seat 1 without attacks of its own, which watches from the frame the attack
// starts. Out of twenty seeds, how many times was it blocked?
int blockedOutOfTwenty(const PlayerConfig& fighter, int level) {
    int blocked = 0;
    for (uint64_t seed = 0; seed < 20; ++seed) {
        auto game = duel(fighter, stancesOnly(fighter));
        CpuOpponent cpu(*game, 1, level, seed);
        Player& attacker = game->players[0];
        const CpuMoveTable table(attacker);
        const CpuMoveTable::Entry* slow = nullptr;
        for (const CpuMoveTable::Entry& e : table.moves())
            if (e.stance == CpuMoveTable::Stance::Standing && e.keys.size() == 1 && !e.grab &&
                (!slow || e.startup > slow->startup))
                slow = &e;
        if (!slow) return -1;
        attacker.state.position = {-40, 0};
        game->players[1].state.position = {-40 + slow->reach - 10, 0};
        const int health = game->players[1].state.health;
        bool sawBlock = false;
        for (int f = 0; f < slow->startup + 12; f++) {
            attacker.input = f == 0 ? slow->keys.front().toFlag(attacker.state.facing) : Button::Flag();
            game->players[1].input = cpu.think(*game);
            game->advanceFrame();
            const int m = game->players[1].state.moveIndex;
            sawBlock = sawBlock || m == Move::StandBlock || m == Move::CrouchBlock;
            if (f == 0) {
                EXPECT_EQ(attacker.getAnimation(attacker.state.moveIndex), slow->animation);
            }
        }
        if (sawBlock && game->players[1].state.health == health) ++blocked;
    }
    return blocked;
}

TEST_F(CpuOpponentTest, BlocksAnAttackItSeesComingAtAHighLevelAndSeldomAtTheLowest) {
    const int high = blockedOutOfTwenty(roster[0], 8);
    const int low = blockedOutOfTwenty(roster[0], 1);
    ASSERT_GE(high, 0) << "fighter 0 has no single-button standing normal";
    EXPECT_GE(high, 18) << "level 8 blocked " << high << " of 20";
    // Level 1 answers too late for this attack; it blocks only when it happens to walk back.
    EXPECT_LE(low, high - 6) << "level 1 blocked " << low << " of 20";
}

// Four computer seats of a tag match: thinking reads the match and changes none of it, and
// each flag holds nothing but the nine buttons.
TEST_F(CpuOpponentTest, ThinkingChangesNothingButTheFlagItReturns) {
    auto game = std::make_unique<Game>();
    for (int i = 0; i < 4; i++)
        game->players[i].setConfig(roster[static_cast<std::size_t>(i)]);
    game->init(4, 3, 99);
    std::vector<std::unique_ptr<CpuOpponent>> cpus;
    for (int i = 0; i < 4; i++)
        cpus.push_back(std::make_unique<CpuOpponent>(*game, i, 8, 99 + static_cast<uint64_t>(i)));
    int pressed = 0;
    for (int f = 0; f < 1500; f++) {
        Button::Flag flags[4];
        for (int i = 0; i < 4; i++) {
            const Game::SaveState before = game->saveState();
            const uint32_t inputs[4] = {game->players[0].input.toWord(), game->players[1].input.toWord(),
                                        game->players[2].input.toWord(), game->players[3].input.toWord()};
            flags[i] = cpus[static_cast<std::size_t>(i)]->think(*game);
            ASSERT_TRUE(sim::sameSnapshot(before, game->saveState())) << "frame " << f << " seat " << i;
            for (int j = 0; j < 4; j++)
                ASSERT_EQ(game->players[j].input.toWord(), inputs[j]) << "frame " << f << " seat " << i;
            ASSERT_EQ(flags[i].toWord() >> Button::Total, 0u);
            if (flags[i].toWord() != 0) ++pressed;
        }
        for (int i = 0; i < 4; i++)
            game->players[i].input = flags[i];
        game->advanceFrame();
    }
    EXPECT_GT(pressed, 500);
}

// Short matches (two rounds to win, 30 seconds a round) of level 8 against random buttons on
// each ready-made fighter: it wins them, by frames counted, not by time measured.
TEST_F(CpuOpponentTest, LevelEightBeatsAButtonMasher) {
    int won = 0;
    int specials = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        auto game = duel(roster[i], roster[i], 2, 30);
        const int side = static_cast<int>(i % 2);
        CpuOpponent cpu(*game, side, 8, 40 + i);
        CpuRandom random(500 + i);
        int direction = 4;
        int lastMove = -1;
        for (int f = 0; f < 20000 && !game->state.matchOver; f++) {
            game->players[side].input = cpu.think(*game);
            game->players[1 - side].input = mash(random, direction);
            game->advanceFrame();
            const int m = game->players[side].state.moveIndex;
            const Animation* a = game->players[side].getAnimation(m);
            if (m != lastMove && a &&
                (a->category == MoveCategory::Special || a->category == MoveCategory::Super))
                ++specials;
            lastMove = m;
        }
        ASSERT_TRUE(game->state.matchOver) << "fighter " << i << ": the match did not end";
        if (game->state.wins[side] > game->state.wins[1 - side]) ++won;
    }
    EXPECT_EQ(won, static_cast<int>(roster.size()));
    EXPECT_GT(specials, 0) << "no special typed in a whole match";
}

} // namespace
