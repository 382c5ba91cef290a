#pragma once
// What the training overlays show beyond the match itself, gathered step by step from fighters 0
// and 1: the frame meter, each fighter's input log and combo counter, and the custom move each
// performs now or performed last. Training keeps one beside its match, and so does the replay
// player; nothing of it is in the match snapshot.

#include "fight/combo_counter.h"
#include "fight/frame_meter.h"
#include "fight/input_log.h"
#include "model/button.h"

#include <array>
#include <cstdint>

class Game;

class OverlayFeed {
public:
    // Before a step: the buttons the two fighters are given, and their health to compare with.
    void beforeStep(const Game& game, Button::Flag first, Button::Flag second);
    // After the step.
    void afterStep(const Game& game);
    // Forgets the exchange (the meter and the combos), as after a jump in time.
    void clearExchange();
    // Forgets everything, the input logs too.
    void clear();

    const FrameMeter& meter() const { return frameMeter; }
    const InputLog& inputs(int fighter) const { return logs[fighter == 0 ? 0 : 1]; }
    const ComboCounter& combo(int fighter) const { return combos[fighter == 0 ? 0 : 1]; }
    // The custom move a fighter performs now, or performed last; -1 before its first.
    int lastMove(int fighter) const { return moves[fighter == 0 ? 0 : 1]; }
    // A fighter's health before the last step.
    int32_t healthBefore(int fighter) const { return health[fighter == 0 ? 0 : 1]; }

private:
    FrameMeter frameMeter;
    std::array<InputLog, 2> logs;
    std::array<ComboCounter, 2> combos;
    std::array<int, 2> moves{-1, -1};
    std::array<int32_t, 2> health{};
    std::array<bool, 2> stunned{};
};
