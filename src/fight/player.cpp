/*
 * Keeps a fighter's resolved animations and the move bookkeeping built on them. setConfig resolves
 * the animations each time the configuration changes, and setMove, inMove and doneMove check
 * state.moveIndex and state.moveFrame against those animations.
 */
#include "fight/player.h"

#include "services/save.h"

void Player::setConfig(Config newConfig) {
    config = std::move(newConfig);
    resolveMoves();
}

void Player::resolveMoves() {
    for (int move = 0; move < Move::Total; move++) {
        const std::string& name = config.moves[move];
        // An empty slot stays null without a store lookup.
        animations[move] = name.empty() ? nullptr : g::save.getAnimation(name);
    }
    clothing = getClothes();
}

const Animation* Player::getAnimation(int move) const {
    if (move < 0 || move >= Move::Total) return nullptr;
    return animations[move];
}

void Player::setMove(int move, bool looping) {
    const Animation* animation = getAnimation(move);
    if (!animation) return;
    // Setting the move already running keeps its frame, so calling setMove(Stand) every step does
    // not restart it; a looping move wraps to frame 0 only once it is past its last frame.
    if (move != state.moveIndex) {
        state.moveIndex = move;
        state.moveFrame = 0;
    } else if (looping && state.moveFrame >= animation->getFrameCount()) {
        state.moveFrame = 0;
    }
}

namespace {
// Walks count as Stand, the jump directions as Jump and every custom slot as Custom00, so
// inMove(Custom00) matches any custom move.
int moveGroup(int move) {
    switch (move) {
    case Move::WalkForwards:
    case Move::WalkBackwards:
        return Move::Stand;
    case Move::JumpForwards:
    case Move::JumpBackwards:
        return Move::Jump;
    default:
        return move >= Move::Custom00 && move <= Move::Custom24 ? Move::Custom00 : move;
    }
}
} // namespace

bool Player::inMove(int move) const {
    return moveGroup(state.moveIndex) == move;
}

bool Player::doneMove() const {
    const Animation* animation = getAnimation(state.moveIndex);
    return !animation || state.moveFrame >= animation->getFrameCount();
}

void Player::dealDamage(int damage) {
    state.health -= damage;
    // The hit stop request grows by the full damage even when health is clamped: 30 damage at 10
    // health leaves 0 health and requests 30.
    state.freezeRequest += damage;
    if (state.health < 0) state.health = 0;
}
