#pragma once
// Shared set-up of the fight scenario tests: the small moveset of sim_moves.h, sound buffers
// registered under the names the fight plays so a test can see which were started, inputs
// written as short strings, and byte comparison of snapshots.

#include "fight/game_state.h"
#include "support/sim_moves.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace sim {
// Buttons from letters: u d l r for the directions (world, not facing), A B C D, P for taunt.
Button::Flag press(std::string_view keys);

// Registers one-second silent buffers for `names` in the store's sound (or music) cache.
void registerSounds(const std::vector<const char*>& names, bool music = false);
// Stops every voice so the next plays start from a clean pool.
void silence();
// How many voices have started `name` since the last silence().
int timesPlayed(const char* name);
// The track the music voice holds, or "" for none of the cached musics.
std::string currentMusic();

// Same bytes, the whole snapshot.
::testing::AssertionResult sameSnapshot(const Game::SaveState& a, const Game::SaveState& b);

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A match of `count` fighters wearing `config`, stepped past the intro.
    void startMatch(Game& game, int count, int roundTime = 99);
    // Inputs for the fighters in slot order, then one step.
    void step(Game& game, std::initializer_list<std::string_view> inputs = {});

    Player::Config config;
};
} // namespace sim
