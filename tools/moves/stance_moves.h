#pragma once
// The seventeen stance moves the simulation starts by itself. The neutral ones (standing,
// crouching, walking, jumping) keep `cancel` open so attacks can start from them; the loops end
// on a zero-length copy of their first pose so the interpolation wraps smoothly.

#include "base_poses.h"
#include "keyframes.h"

#include <map>
#include <string>

using MoveSet = std::map<std::string, Animation>;

namespace stance_moves {

inline Animation loop(int category, const Pose& a, const Pose& b, int half, float impulse) {
    return makeMove(category, {},
                    {K(a, half).cancel().impulse(impulse, 0), K(b, half).cancel().impulse(impulse, 0),
                     K(a, 0).cancel().impulse(impulse, 0)});
}

// A walk cycle: feet apart, passing, apart, passing. The step sound marks each foot fall.
inline Animation walkCycle(int category, float speed, bool cancel, bool backwards) {
    std::vector<K> keys;
    const int phases[] = {0, 1, 0, 1, 0};
    for (int i = 0; i < 5; ++i) {
        Pose p = walk(phases[backwards ? 4 - i : i]);
        if (i % 2 == 1) p.leg(1, p.at(J::ankle(1)) + Vector2{backwards ? -4.0f : 4.0f, 2});
        K k(p, i == 4 ? 0 : 7);
        k.cancel(cancel).impulse(speed, 0);
        if (i == 0 || i == 2) k.sound("step");
        keys.push_back(k);
    }
    return makeMove(category, {}, keys);
}

// Crouch, take off on a one-frame keyframe, tuck, open up for the landing. 48 frames: the
// take-off at frame 3 with 6 up and gravity 0.25 lands 49 frames later, so the jump has ended
// by the time the feet touch down.
inline Animation jump(int category, float push, float lean) {
    Pose prep = crouch();
    Pose takeOff = stance();
    takeOff.leg(0, {8, -3}).leg(1, {-10, -3}).foot(0, -1.0f).foot(1, -1.1f);
    takeOff.arm(0, {18, 64}).arm(1, {6, 66});
    Pose rise = airTuck(0);
    upright(rise, lean);
    Pose fall = airTuck(1);
    upright(fall, lean * 0.5f);
    return makeMove(category, {},
                    {K(prep, 3), K(takeOff, 1).impulse(push, 6).sound("jump"), K(rise, 18).cancel(),
                     K(rise, 12).cancel(), K(fall, 14).cancel()});
}

inline Animation block(int category, Pose guard) {
    return makeMove(category, {}, {K(guard, 2), K(guard, 1)});
}

inline Pose standGuard() {
    Pose p = stance();
    upright(p, -0.05f);
    p.arm(0, {14, 64}, ElbowDown).fist(0, 1.4f).arm(1, {10, 62}).fist(1, 1.5f);
    return p;
}

inline Pose crouchGuard() {
    Pose p = crouch();
    upright(p, 0.2f);
    p.arm(0, {14, 48}).fist(0, 1.4f).arm(1, {9, 46}).fist(1, 1.5f);
    return p;
}

inline Animation knockDown() {
    Pose rising = recoil(1);
    rising.spin(0.6f);
    // The body drifts forwards of the position as it turns over, so it lands where it lies.
    Pose top = airTuck(1);
    top.spin(1.3f).shift({0, 12});
    rearAt(top, -16);
    Pose falling = airTuck(1);
    falling.spin(1.5f);
    rearAt(falling, -4);
    Pose flat = lying();
    // Frames 3, 4, 11 and 14 are where the simulation holds the body in flight and on the floor.
    return makeMove(MoveCategory::KnockDown, {},
                    {K(recoil(0.6f), 3), K(rising, 1).invulnerable(), K(top, 1).invulnerable(),
                     K(falling, 6).invulnerable(), K(falling, 1).invulnerable(),
                     K(flat, 3).invulnerable().sound("land")});
}

// A backward roll over the shoulders from where the body lies to a crouch at the position.
inline Animation getUp() {
    Pose kneel = crouch();
    kneel.arm(0, {16, 30}).arm(1, {4, 20});
    return makeMove(MoveCategory::GetUp, {},
                    {K(lying(), 4).invulnerable(), K(backRoll(0), 3).invulnerable(),
                     K(backRoll(0.5f), 3).invulnerable(), K(backRoll(1), 3).invulnerable(), K(kneel, 7),
                     K(stance(), 1)});
}

inline Animation taunt() {
    Pose beckon = stance();
    upright(beckon, -0.1f);
    beckon.arm(0, {30, 62}, ElbowDown).fist(0, 1.6f).arm(1, {-6, 42}).fist(1, -1.6f);
    Pose curl = beckon;
    curl.fist(0, 2.6f);
    Pose flex = stance();
    flex.arm(0, {18, 74}, ElbowDown).fist(0, 1.5f).arm(1, {-18, 74}, ElbowUp).fist(1, 1.6f);
    return makeMove(MoveCategory::Taunt, {},
                    {K(stance(), 4), K(beckon, 8), K(curl, 8), K(beckon, 8), K(flex, 20), K(stance(), 4)});
}

inline Animation hitReaction(int category, const Pose& base, float amount, bool crouched) {
    Pose hit = base;
    upright(hit, crouched ? 0.0f : 0.12f - 0.45f * amount);
    hit.nod(-0.3f * amount).fist(0, -1.0f).fist(1, -1.2f);
    return makeMove(category, {}, {K(hit, 3), K(hit, 10), K(base, 1)});
}

inline Animation tumble() {
    Pose thrown = recoil(1);
    Pose tucked = airTuck(0.5f);
    tucked.spin(0.5f);
    return makeMove(MoveCategory::JumpCombo, {}, {K(thrown, 4), K(tucked, 8), K(tucked, 1)});
}

inline void add(MoveSet& set) {
    set["Stand"] = loop(MoveCategory::Stand, stance(0), stance(1.5f), 18, 0);
    set["Crouch"] = loop(MoveCategory::Crouch, crouch(0), crouch(1), 20, 0);
    set["WalkForwards"] = walkCycle(MoveCategory::WalkForwards, 1.8f, true, false);
    set["WalkBackwards"] = walkCycle(MoveCategory::WalkBackwards, -1.5f, true, true);
    set["Jump"] = jump(MoveCategory::Jump, 0, 0.1f);
    set["JumpForwards"] = jump(MoveCategory::JumpForwards, 2.5f, 0.35f);
    set["JumpBackwards"] = jump(MoveCategory::JumpBackwards, -2.5f, -0.2f);
    set["StandBlock"] = block(MoveCategory::StandBlock, standGuard());
    set["CrouchBlock"] = block(MoveCategory::CrouchBlock, crouchGuard());
    set["StandCombo"] = hitReaction(MoveCategory::StandCombo, stance(), 1, false);
    set["CrouchCombo"] = hitReaction(MoveCategory::CrouchCombo, crouch(), 1, true);
    set["JumpCombo"] = tumble();
    set["KnockDown"] = knockDown();
    set["GetUp"] = getUp();
    // A team mate walks in facing the fight and backs out of it.
    set["TagIn"] = walkCycle(MoveCategory::TagIn, 2.0f, false, false);
    set["TagOut"] = walkCycle(MoveCategory::TagOut, -2.5f, false, true);
    set["Taunt"] = taunt();
}

} // namespace stance_moves
