#pragma once
// The poses every move starts from or returns to: the fighting stance, the crouch, the air
// tuck and the lying body. Attacks take one of these and move a limb.

#include "pose.h"

// Keeps the head upright when the torso leans.
inline Pose& upright(Pose& p, float lean) {
    return p.lean(lean).nod(lean);
}

// Fighting stance: knees soft, lead foot forward, guard up and close to the body, so that two
// fighters at the closest distance they are kept apart keep their fists out of each other's
// chest. `bob` sinks it for breathing.
inline Pose stance(float bob = 0) {
    Pose p;
    p.pelvis({-1, 27 - bob});
    upright(p, 0.12f);
    p.leg(0, {11, 0}).leg(1, {-14, 0}).foot(0, 0).foot(1, 0);
    p.arm(0, {13, 55 - bob}).fist(0, 1.1f);
    p.arm(1, {6, 58 - bob}).fist(1, 1.3f);
    return p;
}

// Crouching guard: pelvis low, weight forward.
inline Pose crouch(float bob = 0) {
    Pose p;
    p.pelvis({-3, 16 - bob});
    upright(p, 0.35f);
    p.leg(0, {13, 0}).leg(1, {-16, 0}).foot(0, 0).foot(1, 0);
    p.arm(0, {22, 38 - bob}).fist(0, 0.8f);
    p.arm(1, {14, 42 - bob}).fist(1, 1.2f);
    return p;
}

// Knees drawn up in the air; `open` straightens the legs for the landing.
inline Pose airTuck(float open = 0) {
    Pose p;
    p.pelvis({0, 34});
    upright(p, 0.1f);
    p.leg(0, {12 - 4 * open, 16 - 14 * open}).leg(1, {-6 - 6 * open, 12 - 10 * open});
    p.foot(0, -0.3f).foot(1, -0.5f);
    p.arm(0, {20, 56}).fist(0, 0.8f);
    p.arm(1, {10, 60}).fist(1, 1.2f);
    return p;
}

// Walking: `phase` 0 has the feet apart, 1 has them passing under the body.
inline Pose walk(int phase) {
    Pose p = stance(phase ? 1.5f : 0);
    if (phase)
        p.leg(0, {3, 3}).leg(1, {-4, 0}).foot(0, -0.2f);
    else
        p.leg(0, {14, 0}).leg(1, {-16, 0});
    return p;
}

// Blown back by a hit: torso thrown back, arms loose.
inline Pose recoil(float amount) {
    Pose p = stance();
    p.pelvis({-1 - 3 * amount, 27});
    upright(p, 0.12f - 0.45f * amount);
    p.nod(-0.3f * amount);
    p.leg(0, {11, 0}).leg(1, {-14, 0});
    p.arm(0, {10, 44}).arm(1, {-4, 48}).fist(0, -1.2f).fist(1, -1.4f);
    return p;
}

// Moves the body so that its rearmost joint is at `x`.
inline Pose& rearAt(Pose& p, float x) {
    float rear = p.at(0).x;
    for (const Vector2& joint : p.skeleton.joints)
        rear = std::min(rear, joint.x);
    return p.shift({x - rear, 0});
}

// On the back, head towards the rear: a relaxed standing body turned a quarter turn. It lies
// in front of the fighter's position, the head at it and the feet towards the opponent: a
// fighter thrown back against the edge of the stage or of the view then lies inside it.
inline Pose lying() {
    Pose p;
    p.arm(0, {14, 34}).arm(1, {-12, 36}).leg(0, {18, 2}).leg(1, {-8, 1});
    p.spin(Pi / 2).ground();
    return rearAt(p, 2);
}

// Rolling backwards over the shoulders from lying to a crouch: `turn` 0 is the tuck on the
// back, 1 upside down over the head.
inline Pose backRoll(float turn) {
    Pose p = airTuck(0);
    p.spin(Pi / 2 + turn * Pi / 2).ground();
    return rearAt(p, 2 - 12 * turn);
}
