#pragma once
// A small moveset for fight scenarios and benchmarks, built in code and registered in the
// store: every stance slot has a short animation with a body-sized hurt box, and the custom
// slots hold a jab whose hit box reaches 40 units ahead. Header-only so the benchmarks, which
// do not link the test support library, can use it too.

#include "fight/player.h"
#include "services/save.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim {
// Body from the feet to 60 high, 20 wide.
inline const HurtBox Body{-10, 60, 20, 60, 0};

inline Frame key(int duration, Vector2 impulse = {}, bool cancel = false) {
    Frame frame;
    frame.duration = duration;
    frame.impulse = impulse;
    frame.cancel = cancel;
    frame.hurtBoxes = {Body};
    return frame;
}

inline HitBox jabBox(int damage) {
    HitBox box;
    box.y = 50;
    box.w = 40;
    box.h = 20;
    box.force = {2, 0};
    box.damage = damage;
    box.hitStun = 15;
    box.blockStun = 8;
    return box;
}

inline Animation& registerAnimation(const std::string& name, int category, std::vector<Frame> keys) {
    auto animation = std::make_unique<Animation>();
    animation->name = name;
    animation->category = category;
    animation->keyFrames = std::move(keys);
    Animation& stored = *animation;
    g::save.animationCache[name] = std::move(animation);
    return stored;
}

// Two frames of start-up, three active, five of recovery; startable from standing, walking and
// crouching.
inline Animation& registerAttack(const std::string& name, HitBox box) {
    Frame active = key(3);
    active.hitBoxes = {box};
    Animation& attack = registerAnimation(name, MoveCategory::Normal, {key(2), active, key(5)});
    for (int from : {Move::Stand, Move::WalkForwards, Move::WalkBackwards, Move::Crouch})
        attack.from[from] = true;
    return attack;
}

// The stance animations, the jab (damage 12), and a knock-down of `knockDownLength` frames.
inline Player::Config registerMoveset(int knockDownLength = 12) {
    Player::Config config;
    const auto stance = [&](int slot, std::vector<Frame> keys) {
        const std::string name = std::string("sim_") + Move::String[slot];
        registerAnimation(name, slot, std::move(keys));
        config.moves[slot] = name;
    };
    for (int slot : {Move::Stand, Move::Crouch})
        stance(slot, {key(10, {}, true)});
    for (int slot :
         {Move::StandBlock, Move::CrouchBlock, Move::StandCombo, Move::CrouchCombo, Move::JumpCombo})
        stance(slot, {key(10)});
    stance(Move::WalkForwards, {key(10, {1, 0}, true)});
    stance(Move::WalkBackwards, {key(10, {-1, 0}, true)});
    // The impulse sits on frame 1: a move's frame 0 is shown before the first step samples it.
    stance(Move::Jump, {key(2, {0, 5}), key(40)});
    stance(Move::JumpForwards, {key(2, {1.5f, 5}), key(40)});
    stance(Move::JumpBackwards, {key(2, {-1.5f, 5}), key(40)});
    Frame lying = key(knockDownLength);
    lying.hurtBoxes.clear();
    stance(Move::KnockDown, {lying});
    stance(Move::GetUp, {key(8)});
    stance(Move::TagIn, {key(10, {1, 0})});
    stance(Move::TagOut, {key(10, {-2, 0})});
    stance(Move::Taunt, {key(60)});
    registerAttack("sim_jab", jabBox(12));
    config.moves[Move::Custom00] = "sim_jab";
    config.motions[Move::Custom00] = "A";
    return config;
}
} // namespace sim
