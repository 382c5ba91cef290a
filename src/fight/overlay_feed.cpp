/*
 * Samples both fighters around one match step: beforeStep stores each one's health, hit-stun flag
 * and given buttons, and afterStep feeds the new state to the meter, the combos and the last
 * custom move.
 */
#include "fight/overlay_feed.h"

#include "fight/game_state.h"

void OverlayFeed::beforeStep(const Game& game, Button::Flag first, Button::Flag second) {
    const Button::Flag given[2] = {first, second};
    for (int f = 0; f < 2; f++) {
        const Player& me = game.players[f];
        health[f] = me.state.health;
        stunned[f] = FrameMeter::classify(me).kind == FrameKind::HitStun;
        logs[f].push(given[f], me.state.facing);
    }
}

void OverlayFeed::afterStep(const Game& game) {
    frameMeter.record(game);
    for (int f = 0; f < 2; f++) {
        const int other = 1 - f;
        // Fighter f's combo is read off the other fighter: its health and stun from before the
        // step, and its health now.
        combos[f].update(health[other], stunned[other], game.players[other].state.health);
        const int32_t move = game.players[f].state.moveIndex;
        if (move >= Move::Custom00) moves[f] = move;
    }
}

void OverlayFeed::clearExchange() {
    frameMeter = FrameMeter();
    for (ComboCounter& combo : combos)
        combo.clear();
}

void OverlayFeed::clear() {
    *this = OverlayFeed();
}
