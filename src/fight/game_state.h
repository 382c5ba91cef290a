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
        // Named and kept zero so the snapshot has no hidden padding: equal matches must give
        // equal bytes on every peer.
        uint8_t reserved[2] = {};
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

    // The caption the announcer called last, drawn-side only and so not in the snapshot.
    enum : int32_t { NoCall, FightCall, KnockOutCall, TimeUpCall };
    int32_t announcedCaption = NoCall;

    // The round's timeline on the clock `timer`, which counts steps down from
    // roundStartTimer(): the round number shows for a second, "Fight!" for the rest of the
    // intro (nobody acts), then the fight runs for fightSteps(); at 0, or at a knock-out, which
    // sets it to 0, the round is decided, and the next starts once it is below -AfterRoundSteps.
    static constexpr int StepsPerSecond = 60;
    static constexpr int IntroSeconds = 3;
    static constexpr int AfterRoundSteps = 240;
    int roundStartTimer() const { return (roundTime + IntroSeconds) * StepsPerSecond; }
    int fightSteps() const { return roundTime * StepsPerSecond; }
    bool showingRoundNumber() const { return state.timer > fightSteps() + StepsPerSecond; }
    bool inIntro() const { return state.timer > fightSteps(); }

    // Every match the players start: first team to three rounds, rounds of 99 seconds.
    static constexpr int MatchRoundsToWin = 3;
    static constexpr int MatchRoundTime = 99;
    void init(int playerCount, int roundsToWin = MatchRoundsToWin, int roundTime = MatchRoundTime);
    bool done() const { return state.done; }
    // How a match ends, so that none a player can start runs forever: a round that awards
    // nothing (a time-up on equal health, a double knock-out) counts as won by both teams, so
    // every round brings the end nearer, and when both teams reach roundsToWin on the same round
    // the match is a draw. Once state.matchOver is set: the winning team (0 or 1), or Draw.
    static constexpr int Draw = 2;
    int matchWinner() const;
    SaveState saveState() const;
    void loadState(const SaveState& snapshot);
    void resetGame();
    void resetRound();
    void nextRound();
    void advanceFrame();
    // Plays the announcer's call the first time a caption shows; the step calls it.
    void announce();
    void draw() const;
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

// A checksum of the snapshot's bytes, the same on every peer for the same match. Leaves out
// what drawing and the music write into the match state (the announcer and music flags), since
// a peer that draws or plays differently still plays the same match.
uint64_t snapshotChecksum(const Game::SaveState& snapshot);

// The snapshot is compared and hashed as bytes, so it must hold no padding whose value nobody
// sets. A field added to either state must be accounted for here.
static_assert(std::is_trivially_copyable_v<Game::SaveState>);
static_assert(std::has_unique_object_representations_v<Game::State>);
static_assert(sizeof(Player::State) ==
              sizeof(Player::State::tagOrder) + sizeof(Player::State::health) +
                  sizeof(Player::State::freezeRequest) + sizeof(Player::State::stun) +
                  sizeof(Player::State::freeze) + sizeof(Player::State::lastHitKeyFrame) +
                  sizeof(Player::State::facing) + sizeof(Player::State::position) +
                  sizeof(Player::State::velocity) + sizeof(Player::State::moveIndex) +
                  sizeof(Player::State::moveFrame) + sizeof(Player::State::lookAngle) +
                  sizeof(Player::State::inputHistory));
static_assert(sizeof(Vector2) == 2 * sizeof(float));
static_assert(sizeof(Game::SaveState) == sizeof(Game::State) + 4 * sizeof(Player::State));
