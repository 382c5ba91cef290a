// Plays whole matches against the computer opponent without a window and prints how the levels
// fare: for the level pairs 1-4, 4-8 and 1-8 the share of matches the higher level wins on every
// ready-made fighter and on a base fighter with three normals; level 8 against a button masher;
// how often level 8 blocks the attacks it could have blocked; whether any computer fighter
// stood still for a whole round or left the arena; and, for the newcomer, how often random
// buttons beat level 1.
//     cpu_league [matches-per-cell [fighter-name-part]]
// Run it in a runtime folder (data/ and fighters/ or save/), with ALSOFT_DRIVERS=null.

#include "app/services.h"
#include "services/audio.h"
#include "services/save.h"
#include "fight/cpu_opponent.h"
#include "fight/cpu_random.h"
#include "fight/game_state.h"
#include "model/move.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr int MaxRounds = 12;
// A fighter whose x position lies beyond this distance from 0 in either direction during a watched
// frame counts as having left the arena; MaxRounds above stops a match whose round number passes
// 12 even if it is not over.
constexpr float ArenaReach = 368;

struct Fighter {
    std::string name;
    Player::Config config;
};

// Reads player0.json, player1.json and so on from fighters/ until the first missing index, so a
// gap hides later files; save/ is read only when fighters/ yields none.
std::vector<Fighter> readyMadeFighters() {
    std::vector<Fighter> all;
    for (const char* folder : {"fighters", "save"}) {
        for (int i = 0; fs::exists(fs::path(folder) / ("player" + std::to_string(i) + ".json")); i++) {
            Fighter f;
            f.name = "player" + std::to_string(i);
            f.config.loadFromFile((fs::path(folder) / ("player" + std::to_string(i) + ".json")).string());
            all.push_back(f);
        }
        if (!all.empty()) break;
    }
    return all;
}

// The stances every fighter has, and a light, a medium and a heavy normal on A, B and C.
Fighter baseFighter() {
    Fighter f;
    f.name = "base (3 normals)";
    // Every stance slot below Custom00 gets the move of the same name; the three normals then fill
    // Custom00 to Custom00+2.
    for (int slot = 0; slot < Move::Custom00; slot++)
        f.config.moves[slot] = Move::String[slot];
    const char* normals[] = {"Jab", "StraightPunch", "Roundhouse"};
    const char* buttons[] = {"A", "B", "C"};
    for (int i = 0; i < 3; i++) {
        f.config.moves[Move::Custom00 + i] = normals[i];
        f.config.motions[Move::Custom00 + i] = buttons[i];
    }
    return f;
}

// Random buttons: a direction held for a while, an attack button now and then.
class Masher {
public:
    explicit Masher(uint64_t seed) : random(seed) {}
    // Each frame has a 10 % chance of a new direction 0-8, read as a 3x3 grid: x = d % 3 - 1, y =
    // d / 3 - 1, so 4 is neutral and 8 gives x 1, y 1, Right with Up. A 20 % chance adds exactly
    // one of A to D.
    Button::Flag press() {
        if (random.percent(10)) direction = random.below(9);
        Button::Flag f;
        const int x = direction % 3 - 1;
        const int y = direction / 3 - 1;
        f.Right = x > 0;
        f.Left = x < 0;
        f.Up = y > 0;
        f.Down = y < 0;
        if (random.percent(20)) {
            switch (random.below(4)) {
            case 0:
                f.A = 1;
                break;
            case 1:
                f.B = 1;
                break;
            case 2:
                f.C = 1;
                break;
            default:
                f.D = 1;
                break;
            }
        }
        return f;
    }

private:
    CpuRandom random;
    int direction = 4;
};

// Counts for one seat: blocked and hitBlockable split the contacts that came while it could have
// blocked, by whether its health fell.
struct Watch {
    int blocked = 0;
    int hitBlockable = 0;
    bool stoodStillARound = false;
    bool leftArena = false;
};

struct Result {
    int winner = -1; // 0 or 1, -1 for no winner
    Watch watch[2];
};

// On the ground and in a stance, walk or block move; any other move, or a position above 0, rules
// the frame out.
bool canBlockFrom(const Player::State& s) {
    const int m = s.moveIndex;
    return s.position.y <= 0 && (m == Move::Stand || m == Move::WalkForwards || m == Move::WalkBackwards ||
                                 m == Move::Crouch || m == Move::StandBlock || m == Move::CrouchBlock);
}

// level 0: the masher.
Result play(const Player::Config& a, const Player::Config& b, int levelA, int levelB, uint64_t seed) {
    auto game = std::make_unique<Game>();
    game->players[0].setConfig(a);
    game->players[1].setConfig(b);
    game->init(2, 3, 99);
    const int levels[2] = {levelA, levelB};
    std::unique_ptr<CpuOpponent> cpu[2];
    std::unique_ptr<Masher> masher[2];
    for (int i = 0; i < 2; i++) {
        // Each seat draws from its own stream, seed * 2 + seat, so the two sides never share
        // random numbers.
        if (levels[i] > 0)
            cpu[i] = std::make_unique<CpuOpponent>(*game, i, levels[i], seed * 2 + static_cast<uint64_t>(i));
        else
            masher[i] = std::make_unique<Masher>(seed * 2 + static_cast<uint64_t>(i));
    }
    Result result;
    // Reset at every round change; it records whether the seat walked or attacked during the
    // current round.
    bool moved[2] = {false, false};
    int round = game->state.round;
    while (!game->state.matchOver && game->state.round <= MaxRounds) {
        // Taken before advanceFrame, so a frame counts by the state it started in.
        const bool fighting = !game->inIntro() && game->state.roundResult == 0;
        Player::State before[2];
        for (int i = 0; i < 2; i++) {
            Player& p = game->players[i];
            // The state before the frame is kept to compare position, health and move after it.
            before[i] = p.state;
            p.input = cpu[i] ? cpu[i]->think(*game) : masher[i]->press();
        }
        game->advanceFrame();
        // On a round change, a computer seat that did not move flags stoodStillARound; the masher
        // is never flagged because only seats with a CpuOpponent are checked.
        if (game->state.round != round) {
            for (int i = 0; i < 2; i++) {
                if (cpu[i] && !moved[i]) result.watch[i].stoodStillARound = true;
                moved[i] = false;
            }
            round = game->state.round;
        }
        // Intro, round-end and slow-motion frames still advance the game but are not watched.
        if (!fighting || game->state.slowMotion > 0) continue;
        for (int i = 0; i < 2; i++) {
            const Player::State& s = game->players[i].state;
            Watch& w = result.watch[i];
            // Moving means a changed x position or a move index from Custom00 up, the attack
            // slots.
            if (s.position.x != before[i].position.x || s.moveIndex >= Move::Custom00) moved[i] = true;
            if (std::abs(s.position.x) > ArenaReach) w.leftArena = true;
            // Only frames that leave a positive freezeRequest and that started in a state
            // canBlockFrom accepts are counted: lower health is a blockable hit, unchanged health
            // a block.
            if (s.freezeRequest <= 0 || !canBlockFrom(before[i])) continue;
            if (s.health < before[i].health)
                w.hitBlockable++;
            else
                w.blocked++;
        }
    }
    // The last round ends with the loop rather than with a round change, so its check is repeated
    // here.
    for (int i = 0; i < 2; i++)
        if (cpu[i] && !moved[i]) result.watch[i].stoodStillARound = true;
    const int* wins = game->state.wins;
    // Decided by rounds won; equal wins, for example 2-2 after MaxRounds, give -1.
    result.winner = wins[0] > wins[1] ? 0 : wins[1] > wins[0] ? 1 : -1;
    return result;
}

struct Tally {
    int wins = 0;
    int matches = 0;
    int blocked = 0;
    int blockable = 0;
    bool stoodStill = false;
    bool leftArena = false;
};

// `matches` matches of `high` against `low` (0: the masher), the sides swapped every match.
Tally series(const Fighter& f, int high, int low, int matches, uint64_t seed) {
    Tally t;
    for (int m = 0; m < matches; m++) {
        // Even matches put the higher level in seat 0, odd ones in seat 1, so neither seat is
        // favoured.
        const int side = m % 2; // the seat of the higher level
        const Result r = side == 0 ? play(f.config, f.config, high, low, seed + static_cast<uint64_t>(m))
                                   : play(f.config, f.config, low, high, seed + static_cast<uint64_t>(m));
        t.matches++;
        // Only a win of the higher level's seat counts; draws count as losses.
        if (r.winner == side) t.wins++;
        // Block figures come from the higher level's seat alone, while stoodStill and leftArena
        // below come from both seats.
        const Watch& w = r.watch[side];
        t.blocked += w.blocked;
        t.blockable += w.blocked + w.hitBlockable;
        for (const Watch& any : r.watch) {
            t.stoodStill = t.stoodStill || any.stoodStillARound;
            t.leftArena = t.leftArena || any.leftArena;
        }
    }
    return t;
}
} // namespace

int main(int argc, char** argv) {
    const Services services;
    g::audio.setMuted(true);
    // Defaults to 20; anything atoi reads as 0 or less, such as a word, becomes 1.
    const int matches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<Fighter> fighters = readyMadeFighters();
    if (fighters.empty() || !g::save.getAnimation("Stand")) {
        std::fprintf(stderr, "run cpu_league in a runtime folder: no fighters or no data/moves here\n");
        return 1;
    }
    // The base fighter goes last and is subject to the same name filter as the ready-made ones.
    fighters.push_back(baseFighter());
    if (argc > 2) {
        const std::string part = argv[2];
        // Keeps only fighters whose name contains the second argument, for example "player1" keeps
        // player1 and player10.
        std::erase_if(fighters, [&](const Fighter& f) { return f.name.find(part) == std::string::npos; });
    }

    const auto start = std::chrono::steady_clock::now();
    const int pairs[][2] = {{4, 1}, {8, 4}, {8, 1}};
    std::printf(
        "| fighter | L4 beats L1 | L8 beats L4 | L8 beats L1 | L8 beats masher | L8 blocks | still a round | "
        "left arena | masher beats L1 |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    int totalWins[4] = {};
    int totalMatches[4] = {};
    int blocked = 0;
    int blockable = 0;
    int mashWins = 0;
    int mashMatches = 0;
    bool anyStill = false;
    bool anyOut = false;
    // Each series adds the match index to this seed, and the seed then moves on by 1000.
    uint64_t seed = 1;
    for (const Fighter& f : fighters) {
        std::printf("| %s |", f.name.c_str());
        Tally l8;
        // Columns 0-2 are the level pairs in order; column 3 is level 8 against the masher, which
        // series plays as level 0.
        for (int p = 0; p < 4; p++) {
            const Tally t =
                p < 3 ? series(f, pairs[p][0], pairs[p][1], matches, seed) : series(f, 8, 0, matches, seed);
            seed += 1000;
            totalWins[p] += t.wins;
            totalMatches[p] += t.matches;
            // Columns 1, 2 and 3 all have level 8 as the higher seat, so only they feed the level
            // 8 blocking figure; column 0's level 4 is left out.
            if (p > 0) {
                l8.blocked += t.blocked;
                l8.blockable += t.blockable;
            }
            anyStill = anyStill || t.stoodStill;
            anyOut = anyOut || t.leftArena;
            l8.stoodStill = l8.stoodStill || t.stoodStill;
            l8.leftArena = l8.leftArena || t.leftArena;
            std::printf(" %d/%d (%.0f %%) |", t.wins, t.matches, 100.0 * t.wins / t.matches);
            std::fflush(stdout);
        }
        blocked += l8.blocked;
        blockable += l8.blockable;
        std::printf(" %d/%d (%.0f %%) | %s | %s |", l8.blocked, l8.blockable,
                    l8.blockable ? 100.0 * l8.blocked / l8.blockable : 0.0, l8.stoodStill ? "YES" : "no",
                    l8.leftArena ? "YES" : "no");
        // The lowest level is meant for newcomers: random buttons should win some.
        const Tally low = series(f, 1, 0, matches, seed);
        seed += 1000;
        // The masher's wins are the matches level 1 did not win, so draws are credited to the
        // masher here.
        mashWins += low.matches - low.wins;
        mashMatches += low.matches;
        anyStill = anyStill || low.stoodStill;
        anyOut = anyOut || low.leftArena;
        std::printf(" %d/%d (%.0f %%) |\n", low.matches - low.wins, low.matches,
                    100.0 * (low.matches - low.wins) / low.matches);
    }
    // The totals row sums each column's wins and matches over all fighters before taking the
    // share.
    std::printf("| all |");
    for (int p = 0; p < 4; p++)
        std::printf(" %d/%d (%.0f %%) |", totalWins[p], totalMatches[p],
                    100.0 * totalWins[p] / totalMatches[p]);
    std::printf(" %d/%d (%.0f %%) | %s | %s | %d/%d (%.0f %%) |\n", blocked, blockable,
                blockable ? 100.0 * blocked / blockable : 0.0, anyStill ? "YES" : "no", anyOut ? "YES" : "no",
                mashWins, mashMatches, 100.0 * mashWins / mashMatches);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Counts all five series per fighter: the four columns and the masher against level 1.
    std::printf("\n%d matches in %.1f s\n",
                totalMatches[0] + totalMatches[1] + totalMatches[2] + totalMatches[3] + mashMatches, seconds);
    return 0;
}
