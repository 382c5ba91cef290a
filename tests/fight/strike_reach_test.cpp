// How far the ready-made fighters' ground strikes reach: the furthest distance, position to
// position, at which each one still lands on an opponent standing still. Strikes that step or
// lunge in take part of their reach from moving instead of the pose; in the world they must
// reach as far as they did before they moved.

#include "data/shipped_data.h"
#include "fight/game_state.h"
#include "model/move.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using StrikeReach = shipped::FightersTest;

// Whether the move in `slot` lands on an opponent standing `gap` away, started as a cancel
// starts it from a standstill.
bool lands(Game& game, const Game::SaveState& intro, int slot, float gap) {
    game.loadState(intro);
    Player& me = game.players[0];
    Player& them = game.players[1];
    me.state.position = {-60, 0};
    them.state.position = {-60 + gap, 0};
    me.state.facing = 1;
    them.state.facing = -1;
    game.advanceFrame();
    shipped::startMove(me, slot);
    const int health = them.state.health;
    for (int f = 0; f < 150 && me.state.moveIndex == slot; ++f) {
        game.advanceFrame();
        if (them.state.health < health) return true;
    }
    return false;
}

// The fastest the move carries the fighter along the ground, against an opponent out of reach:
// the speed a hit at that moment would leave it sliding with.
float fastest(Game& game, const Game::SaveState& intro, int slot) {
    game.loadState(intro);
    Player& me = game.players[0];
    me.state.position = {-100, 0};
    game.players[1].state.position = {100, 0};
    game.advanceFrame();
    shipped::startMove(me, slot);
    float most = 0;
    for (int f = 0; f < 150 && me.state.moveIndex == slot; ++f) {
        game.advanceFrame();
        most = std::max(most, std::abs(me.state.velocity.x));
    }
    return most;
}

// Measured on the moves as they were before any of them stepped or lunged in (units, half-unit
// steps). Four were shortened on purpose, being too quick to make up all their reach by moving
// at a safe speed: Jab (75 before), CrouchJab (71.5), SnapKick (74) and FuryBarrage (137).
const std::map<std::string, float> ReachBefore = {
    {"Jab", 62.0f},         {"StraightPunch", 65.5f},  {"Haymaker", 72.0f},     {"SnapKick", 70.5f},
    {"FrontKick", 45.0f},   {"Roundhouse", 70.0f},     {"CrouchJab", 64.5f},    {"CrouchKick", 70.0f},
    {"CrouchPunch", 62.0f}, {"CrouchUppercut", 33.5f}, {"Sweep", 70.5f},        {"StepKick", 63.0f},
    {"BackFist", 88.0f},    {"SlideKick", 131.0f},     {"JabFollow", 78.5f},    {"ChainKick", 83.5f},
    {"HookFollow", 84.0f},  {"RushPunch", 110.5f},     {"SpinKick", 112.5f},    {"ShoulderCharge", 141.5f},
    {"PalmBlast", 121.5f},  {"RisingUppercut", 41.0f}, {"FuryBarrage", 131.0f}, {"MeteorKick", 77.0f},
};

TEST_F(StrikeReach, StrikesReachAsFarAsBeforeTheyStepped) {
    std::set<std::string> seen;
    std::string table = "move | reach on record | reach now | fastest (units a frame)\n";
    for (const PlayerConfig& fighter : roster) {
        Game game;
        game.players[0].setConfig(fighter);
        game.players[1].setConfig(fighter);
        game.init(2, 3, 99);
        while (game.state.timer > game.roundTime * 60)
            game.advanceFrame();
        const Game::SaveState intro = game.saveState();
        for (int slot = Move::Custom00; slot < Move::Total; ++slot) {
            const Animation* a = game.players[0].getAnimation(slot);
            // The moves are shared: one fighter's copy of each stands for all.
            if (!a || !shipped::isGroundStrike(*a) || !seen.insert(a->name).second) continue;
            float reach = 0;
            for (float gap = 160; gap >= 25 && reach == 0; gap -= 0.5f)
                if (lands(game, intro, slot, gap)) reach = gap;
            const auto before = ReachBefore.find(a->name);
            ASSERT_NE(before, ReachBefore.end()) << a->name << " has no reach on record";
            EXPECT_NEAR(reach, before->second, 2.0f) << a->name;
            // The shoulder charge pushes off at 7, the fastest of all; a step or lunge on top of
            // any push stays within a unit and a half of it.
            const float speed = fastest(game, intro, slot);
            EXPECT_LE(speed, 8.5f) << a->name << " slides too fast to be hit safely";
            char row[112];
            std::snprintf(row, sizeof row, "%s | %.1f | %.1f | %.2f\n", a->name.c_str(), before->second,
                          reach, speed);
            table += row;
        }
    }
    EXPECT_EQ(seen.size(), ReachBefore.size()) << "a strike on record is no longer shipped";
    std::printf("%s", table.c_str());
}

} // namespace
