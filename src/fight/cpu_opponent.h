#pragma once
// A computer opponent for one fighter of a match. Once per frame, before the match steps, the
// driver asks it for that fighter's buttons:
//
//     CpuOpponent cpu(game, 1, level, seed);       // after game.init, once per match
//     game.players[1].input = cpu.think(game);     // every frame, before game.advanceFrame()
//
// It writes nothing but the returned flag, so everything it does goes through the input
// history, the motion buffer and the move selection like a player's presses. It reads only what
// a player sees (positions, speeds, the moves shown and their frames, health, the clock) and its
// own fighter's moves, from a table built once here. Its choices come from the match, its level
// and its seed, through a generator of its own: the same match with the same seed plays the
// same fight. It keeps its own memory between frames, which is not part of the match snapshot;
// it is for local play only, and a match driver that rewinds the match keeps it as it is.

#include "fight/cpu_level.h"
#include "fight/cpu_move_table.h"
#include "fight/cpu_random.h"
#include "fight/player.h"

#include <array>
#include <cstdint>
#include <vector>

class Game;

class CpuOpponent {
public:
    // `fighter` is the match slot (0-3) whose input this opponent gives; the fighter's
    // configuration must be set and resolved (after Game::init).
    CpuOpponent(const Game& game, int fighter, int level, uint64_t seed);

    // The buttons of this frame for the fighter, from the match as it stands before the step.
    Button::Flag think(const Game& game);

    int fighter() const { return slot; }
    const CpuLevel& level() const { return skill; }
    const CpuMoveTable& moves() const { return table; }

private:
    // The opponent as seen on one frame.
    struct Sight {
        int32_t moveIndex = Move::Stand;
        int32_t moveFrame = 0;
        Vector2 position;
        bool valid = false;
    };
    // An opponent move once recognised: the choices made about it are made once.
    struct Answer {
        int32_t moveIndex = -1;
        int32_t lastFrame = 0;
        bool block = false;
        bool punish = false;
    };
    enum class Plan { None, Attack, FollowUp };
    enum class Idle { Approach, Retreat, Crouch, Stand, Jump };
    enum class Guard { None, First, BetweenPokes };

    // The body this opponent reasons about: its own fighter or its target, read from the match.
    struct Body {
        Vector2 position;
        Vector2 velocity;
        int facing = 1;
        int moveIndex = Move::Stand;
        int moveFrame = 0;
        bool airborne = false;
        int hurtCount = 0;
        std::array<Rectangle, 8> hurt{};
    };

    int slot = 0;
    CpuLevel skill;
    CpuRandom random;
    CpuMoveTable table;
    Player probe; // runs the move selection on a typing before it is finished

    int64_t tick = 0;
    int32_t round = -1;
    std::array<Sight, 64> sights{};
    Answer answer;
    bool antiAirTried = false;
    bool antiAirGo = false;
    int64_t nextPoke = 0;

    std::array<CpuKey, 32> plan{};
    int planLength = 0;
    int planAt = 0;
    Plan planKind = Plan::None;
    const Animation* planned = nullptr; // the move being typed (the store owns it)
    int combo = 0;
    const Animation* comboFrom = nullptr;

    Idle idle = Idle::Approach;
    int64_t idleUntil = 0;
    Guard guarding = Guard::None;
    int64_t guardUntil = 0;
    float observedReach = 0;
    CpuKey last;

    // Measured moves of the opponents, found once per animation seen.
    std::vector<CpuMoveTable::Entry> seenMoves;

    void forget();
    const CpuMoveTable::Entry* seenMove(const Animation* animation);
    Body bodyOf(const Player& p) const;
    bool strikes(const CpuMoveTable::Entry& move, int delay, const Body& me, const Body& them) const;
    Answer& answerTo(const Body& body);
    int typingDelay(const CpuMoveTable::Entry& move) const;
    bool startPlan(const CpuMoveTable::Entry& move, Plan kind);
    Button::Flag emit(CpuKey key, const Body& me);
    Button::Flag continuePlan(const Player& self, const Body& me);

    // The choices of a frame, by priority; each returns true when it has given the frame's keys.
    bool followUp(const Player& self, const Body& me, const Player& them, const Body& body, const Sight& seen,
                  Button::Flag& out);
    bool punish(const Player& self, const Player& them, const Body& me, const Body& body, const Sight& seen,
                Button::Flag& out);
    bool defend(const Player& them, const Body& me, const Body& body, const Sight& seen, Button::Flag& out);
    bool guard(const Body& me, const Body& body, const Sight& seen, bool beforePoke, Button::Flag& out);
    bool antiAir(const Player& self, const Body& me, const Body& body, const Sight& seen, Button::Flag& out);
    bool airAttack(const Player& self, const Body& me, const Body& body, Button::Flag& out);
    bool poke(const Player& self, const Body& me, const Body& body, Button::Flag& out);
    Button::Flag moveAround(const Body& me, const Body& body);
};
