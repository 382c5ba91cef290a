#pragma once
// One match: two fighters, or four in two tag teams; the round clock, the score, the
// knock-out slow motion and the rematch vote. The step reads only the snapshot, values fixed
// for the match and the inputs, so the rollback session can save, restore and replay it.

#include "fight/player.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

class Game {
public:
    struct State {
        bool done = false;
        bool matchOver = false;
        bool endAnnounced = false;
        bool fightAnnounced = false;
        int32_t rematch[4] = {};
        int32_t roundResult = 0;
        int32_t slowMotion = 0;
        int32_t round = 0;
        int32_t wins[2] = {};
        int32_t timer = 0;
        bool musicStarted = false;
        bool finalMusicStarted = false;
    };

    struct SaveState {
        State state;
        Player::State players[4];
    };

    int32_t playerCount = 0;
    int32_t roundsToWin = 0;
    int32_t roundTime = 0;
    Player players[4];
    State state;

    void init(int playerCount, int roundsToWin, int roundTime);
    bool done() const { return state.done; }
    SaveState saveState() const;
    void loadState(const SaveState& snapshot);
    void resetGame();
    void resetRound();
    void nextRound();
    void advanceFrame();
    void draw();
    void setCamera(Player::Others players);
    void setCamera(Player* players, int count);

private:
    // Start-of-step copies of the fighters, kept between steps so a step allocates nothing.
    std::array<Player, 4> others;

    // The parts of advanceFrame.
    void runRematchVote();
    void simulate();
    void checkKnockOut();
    void checkTimeUp();
};

static_assert(std::is_trivially_copyable_v<Game::State>);
static_assert(std::is_trivially_copyable_v<Game::SaveState>);
