#pragma once
// A match in the middle of a fight for the benchmarks: past the intro, the first fighters of each
// team within reach, a second of scripted steps in, and the same script from there on.

#include "fight/game_state.h"

#include <cstdint>
#include <vector>

namespace bench {
// Walk in, attack, back off, crouch and jump, each held for a few steps; slots 0 and 1 (team 0)
// start on the left.
inline Button::Flag scripted(int step, int slot) {
    static const char* const choices[] = {"f", "fA", "A", "", "d", "b", "fA", "uf", "A", "dA"};
    uint32_t h = static_cast<uint32_t>(step / 4) * 2654435761u ^ static_cast<uint32_t>(slot + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const bool right = slot < 2;
    Button::Flag flag;
    for (const char* c = choices[h % (sizeof choices / sizeof *choices)]; *c; c++) {
        if (*c == 'f') (right ? flag.Right : flag.Left) = 1;
        if (*c == 'b') (right ? flag.Left : flag.Right) = 1;
        if (*c == 'u') flag.Up = 1;
        if (*c == 'd') flag.Down = 1;
        if (*c == 'A') flag.A = 1;
    }
    return flag;
}

struct MidFight {
    Game game;
    Game::SaveState start;
    int step = 0;

    // `count` fighters dressed in `configs` in turn.
    MidFight(int count, const std::vector<Player::Config>& configs) {
        for (int i = 0; i < count; i++)
            game.players[i].setConfig(configs[static_cast<size_t>(i) % configs.size()]);
        game.init(count, 3, 99);
        while (game.state.timer > 99 * 60)
            game.advanceFrame();
        game.players[0].state.position.x = -15;
        game.players[count == 4 ? 2 : 1].state.position.x = 15;
        for (int i = 0; i < 60; i++)
            advance();
        start = game.saveState();
        step = 0;
    }

    void advance() {
        for (int i = 0; i < game.playerCount; i++)
            game.players[i].input = scripted(step, i);
        game.advanceFrame();
        step++;
    }

    // Back to the moment the script started from.
    void rewind() {
        game.loadState(start);
        step = 0;
    }
};
} // namespace bench
