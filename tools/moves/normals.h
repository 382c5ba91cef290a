/*
 * Fills a MoveSet with the named normal attacks, each built by strikeMove from a base pose, a
 * wind-up pose and a hit pose, plus timing, a hit effect, the striking joints and a sound. Small
 * helpers (lunge, chamber, kick, punch and their bent, crouching and air forms) build those poses
 * from stance(), crouch() and airTuck() using the Pose edits. specials.h reuses lunge, chamber,
 * kick, punch and bentPunch from here. add() is the entry point and calls the six group adders.
 * The target combos refer to Jab, JabFollow and StraightPunch by the same strings used as keys
 * here, so renaming one of those keys means renaming its customFrom too.
 */
#pragma once
// Normals: light, medium and heavy strikes standing, crouching and in the air, the command
// normals and the target-combo follow-ups. Lights start in 4-5 frames and are about even on
// block; heavies start in 9-14 and are punishable; ground normals open a cancel window in their
// recovery for specials and supers.

#include "strike.h"

#include "stance_moves.h"

namespace normals {

// A standing pose stepped forward by `step`, leaning `lean`.
inline Pose lunge(float step, float lean) {
    // pelvis() carries the whole body, legs included, so the legs are planted again last, reaching
    // from the hips at their new place. For example, with step 4 the pelvis moves to 4 units
    // forward and 1 down, the lead ankle goes to x 17 and the rear ankle to x -14, both on the
    // ground line y 0.
    Pose p = stance();
    p.pelvis(p.at(J::Pelvis) + Vector2{step, -1});
    upright(p, lean);
    // The lead foot moves 1.5 times as far as the pelvis, so the stance widens when stepping in
    // and narrows when stepping back: step -3 (Haymaker wind-up) puts the lead ankle at x 6.5.
    p.leg(0, {11 + step * 1.5f, 0}).leg(1, {-14, 0});
    return p;
}

// Standing on the rear leg with the lead knee raised: the chamber of a kick.
inline Pose chamber(int side, float lean) {
    // `side` picks the raised leg, and the other leg becomes the standing one.
    Pose p = stance();
    upright(p, lean);
    // Side 0 stands on the rear leg at x -10 and lifts the lead ankle to {12, 12`}`. Side 1 stands
    // on the lead leg at x 4 and lifts the rear ankle to {6, 12}. The foot angle of -0.4 tips the
    // toe below the horizontal, since y points up in these poses.
    p.leg(1 - side, {side ? 4.0f : -10.0f, 0}).leg(side, {side ? 6.0f : 12.0f, 12}).foot(side, -0.4f);
    return p;
}

// Keeps the standing leg and lean from chamber and lays the raised leg straight along `angle`. The
// foot is turned 0.3 rad above the line of the leg.
inline Pose kick(int side, float angle, float lean) {
    Pose p = chamber(side, lean);
    p.extendLeg(side, angle, angle + 0.3f);
    return p;
}

// Lays the arm straight along `angle` from the shoulder of a lunge pose, so `step` and `lean`
// shape the body behind the fist.
inline Pose punch(int side, float angle, float step, float lean) {
    Pose p = lunge(step, lean);
    p.extendArm(side, angle);
    return p;
}

// A punch that stops `shortBy` units short of the straight arm, the elbow still bent: a quick
// strike that lands on a body at point blank instead of coming out of its back.
inline Pose bentPunch(int side, float angle, float step, float lean, float shortBy) {
    // bendArm pulls the wrist back along x only, whatever `angle` is, then re-aims the fist along
    // `angle`. For Jab, the lead arm is laid straight at 0.05 rad, then the wrist is pulled 17
    // units back and the elbow bends to keep the bone lengths.
    return punch(side, angle, step, lean).bendArm(side, shortBy, angle);
}

// A kick that stops `shortBy` units short of the straight leg, the knee still bent.
inline Pose bentKick(int side, float angle, float lean, float shortBy) {
    // The foot angle passed on is angle + 0.3, the same one kick() used, so the foot keeps its
    // direction once the knee bends.
    return kick(side, angle, lean).bendLeg(side, shortBy, angle + 0.3f);
}

// All three moves return to the same stance guard. Jab uses the lead arm (side 0); StraightPunch
// and Haymaker use the rear arm (side 1). Only Haymaker sets `pad` and leaves `kara` unset.
inline void addStandingPunches(MoveSet& set) {
    const Pose guard = stance();
    Pose jabWind = lunge(2, 0.15f);
    // Cocks the lead fist: the wrist goes to {20, 56} with the elbow bent down by default, and the
    // hand is tilted up 0.3 rad.
    jabWind.arm(0, {20, 56}).fist(0, 0.3f);
    set["Jab"] = strikeMove({.from = starts::standing,
                             .base = guard,
                             .windUp = jabWind,
                             .hit = bentPunch(0, 0.05f, 4, 0.2f, 17),
                             .timing = {1, 3, 2, 5, 2},
                             .effect = {4, 13, 9, {1.5f, 0}},
                             .limb = {J::Wrist0, J::Hand0},
                             .sound = "whoosh_light",
                             .cancelRecovery = true,
                             .kara = true,
                             .lunge = 4.0f});

    Pose straightWind = lunge(2, 0.05f);
    straightWind.arm(1, {4, 56}).fist(1, 0.2f);
    set["StraightPunch"] = strikeMove({.from = starts::standing,
                                       .base = guard,
                                       .windUp = straightWind,
                                       .hit = bentPunch(1, 0.0f, 9, 0.35f, 7.5f),
                                       .timing = {2, 5, 3, 8, 3},
                                       .effect = {8, 17, 12, {2, 0}},
                                       .limb = {J::Wrist1, J::Hand1},
                                       .sound = "whoosh_medium",
                                       .cancelRecovery = true,
                                       .kara = true,
                                       .lunge = 7.5f});

    // The Haymaker wind-up steps back 3 and leans away (negative lean). It turns the rear hand 2.6
    // rad, past vertical, so the swing travels a long arc into a full straight-arm hit. Elbow1 is
    // in `limb` too, so the forearm strikes as well as the fist.
    Pose hayWind = lunge(-3, -0.15f);
    hayWind.arm(1, {-16, 58}).fist(1, 2.6f);
    set["Haymaker"] = strikeMove({.from = starts::standing,
                                  .base = guard,
                                  .windUp = hayWind,
                                  .hit = punch(1, -0.1f, 4, 0.3f),
                                  .timing = {3, 9, 4, 12, 5},
                                  .effect = {14, 22, 14, {3, 0}},
                                  .limb = {J::Elbow1, J::Wrist1, J::Hand1},
                                  .sound = "whoosh_heavy",
                                  .cancelRecovery = true,
                                  .pad = 5,
                                  .lunge = 13.0f});
}

// SnapKick and Roundhouse kick with the lead leg (side 0) and FrontKick with the rear leg (side
// 1), each from the matching chamber.
inline void addStandingKicks(MoveSet& set) {
    const Pose guard = stance();
    set["SnapKick"] = strikeMove({.from = starts::standing,
                                  .base = guard,
                                  .windUp = chamber(0, 0),
                                  .hit = bentKick(0, -0.3f, -0.1f, 11.5f),
                                  .timing = {2, 3, 2, 6, 2},
                                  .effect = {5, 14, 10, {1.5f, 0}},
                                  .limb = {J::Ankle0, J::Toe0},
                                  .sound = "whoosh_light",
                                  .cancelRecovery = true,
                                  .kara = true,
                                  .lunge = 8.0f});

    // FrontKick hits with the fully straight leg, not a bent one, and is the only standing kick
    // that sets no `lunge`.
    set["FrontKick"] = strikeMove({.from = starts::standing,
                                   .base = guard,
                                   .windUp = chamber(1, 0),
                                   .hit = kick(1, 0.0f, -0.2f),
                                   .timing = {2, 6, 3, 9, 3},
                                   .effect = {9, 18, 12, {2.5f, 0}},
                                   .limb = {J::Knee1, J::Ankle1, J::Toe1},
                                   .sound = "whoosh_medium",
                                   .cancelRecovery = true,
                                   .kara = true});

    // Kicks upward at 0.55 rad while leaning back by 0.35, with the knee bent 5 units short of
    // straight.
    set["Roundhouse"] = strikeMove({.from = starts::standing,
                                    .base = guard,
                                    .windUp = chamber(0, -0.2f),
                                    .hit = bentKick(0, 0.55f, -0.35f, 5),
                                    .timing = {3, 11, 4, 14, 5},
                                    .effect = {16, 24, 15, {3.5f, 0}},
                                    .limb = {J::Knee0, J::Ankle0, J::Toe0},
                                    .sound = "whoosh_heavy",
                                    .cancelRecovery = true,
                                    .pad = 5,
                                    .lunge = 5.0f});
}

// With shortBy at 0 (the default) the bendArm step is skipped and the arm stays fully straight;
// CrouchJab passes 19 to pull its fist well in.
inline Pose crouchPunch(int side, float angle, float lean, float shortBy = 0) {
    Pose p = crouch();
    upright(p, lean);
    p.extendArm(side, angle);
    if (shortBy > 0) p.bendArm(side, shortBy, angle);
    return p;
}

// The pelvis is placed at an absolute point, x -6 and y `pelvisHeight`, not moved relative to the
// crouch. Lower values sit the body nearer the floor: Sweep uses 10, CrouchKick 14 and SlideKick
// 9. The lean is fixed at 0.5, whatever move calls it.
inline Pose crouchKick(int side, float angle, float pelvisHeight, float shortBy = 0) {
    Pose p = crouch();
    p.pelvis({-6, pelvisHeight});
    upright(p, 0.5f);
    // The standing leg is planted at x 6 when the rear leg kicks and at x -16 when the lead leg
    // kicks. The kicking foot always points at 0.1 rad, whatever `angle` is.
    p.leg(1 - side, {side ? 6.0f : -16.0f, 0}).extendLeg(side, angle, 0.1f);
    if (shortBy > 0) p.bendLeg(side, shortBy, 0.1f);
    // The rear arm is always tucked low at {-2, 4}, with the hand turned down 1.5 rad, even when
    // side 1 is the kicking leg.
    p.arm(1, {-2, 4}).fist(1, -1.5f);
    return p;
}

// Every crouching move starts from starts::crouchingOrDown and returns to the crouch() guard. The
// first three share the same crouch(1) wind-up.
inline void addCrouching(MoveSet& set) {
    const Pose guard = crouch();
    Pose low = crouch(1);
    set["CrouchJab"] = strikeMove({.from = starts::crouchingOrDown,
                                   .base = guard,
                                   .windUp = low,
                                   .hit = crouchPunch(0, -0.05f, 0.45f, 19),
                                   .timing = {1, 3, 2, 5, 2},
                                   .effect = {4, 13, 9, {1.5f, 0}},
                                   .limb = {J::Wrist0, J::Hand0},
                                   .sound = "whoosh_light",
                                   .cancelRecovery = true,
                                   .lunge = 12.0f});

    set["CrouchKick"] = strikeMove({.from = starts::crouchingOrDown,
                                    .base = guard,
                                    .windUp = low,
                                    .hit = crouchKick(0, -0.12f, 14, 13),
                                    .timing = {2, 3, 2, 6, 2},
                                    .effect = {4, 13, 10, {1.5f, 0}},
                                    .limb = {J::Ankle0, J::Toe0},
                                    .sound = "whoosh_light",
                                    .cancelRecovery = true,
                                    .lunge = 13.0f});

    set["CrouchPunch"] = strikeMove({.from = starts::crouchingOrDown,
                                     .base = guard,
                                     .windUp = low,
                                     .hit = crouchPunch(1, 0.0f, 0.6f, 5.5f),
                                     .timing = {2, 4, 3, 8, 3},
                                     .effect = {7, 16, 12, {2, 0}},
                                     .limb = {J::Wrist1, J::Hand1},
                                     .sound = "whoosh_medium",
                                     .cancelRecovery = true,
                                     .lunge = 5.5f});

    // The launcher: a rising rear uppercut that lifts the opponent for an air follow-up.
    Pose upperWind = crouch(3);
    upperWind.arm(1, {2, 20}).fist(1, 1.2f);
    // The hit pose is a standing lunge rather than a crouch, so the body rises out of the crouch
    // across the move.
    Pose upper = lunge(5, 0.1f);
    // The rear arm goes straight up and forward at 1.25 rad, while the lead wrist is held at {14,
    // 50}.
    upper.extendArm(1, 1.25f).arm(0, {14, 50});
    set["CrouchUppercut"] = strikeMove({.from = starts::crouchingOrDown,
                                        .base = guard,
                                        .windUp = upperWind,
                                        .hit = upper,
                                        .timing = {2, 7, 4, 14, 4},
                                        .effect = {12, 30, 12, {1, 3}},
                                        .limb = {J::Elbow1, J::Wrist1, J::Hand1},
                                        .sound = "whoosh_heavy",
                                        .cancelRecovery = true,
                                        .pad = 6});

    // A deeper crouch(3), leaned further forward (0.6) than crouchKick's fixed 0.5, so the sweep's
    // hit pose straightens up from it.
    Pose sweepWind = crouch(3);
    upright(sweepWind, 0.6f);
    set["Sweep"] = strikeMove({.from = starts::crouchingOrDown,
                               .base = guard,
                               .windUp = sweepWind,
                               .hit = crouchKick(0, -0.2f, 10, 11),
                               .timing = {2, 8, 3, 16, 5},
                               .effect = {11, 30, 12, {1.5f, 1.0f}, true},
                               .limb = {J::Knee0, J::Ankle0, J::Toe0},
                               .sound = "whoosh_heavy",
                               .cancelRecovery = true,
                               .pad = 5,
                               .lunge = 11.0f});
}

// Starts from a slightly opened airTuck. A leg strike turns the foot 0.4 rad above the leg's
// angle; an arm strike lays the whole arm straight, hand included. Callers pass negative angles,
// aiming below the horizontal.
inline Pose airStrike(int side, bool leg, float angle) {
    Pose p = airTuck(0.2f);
    if (leg)
        p.extendLeg(side, angle, angle + 0.4f);
    else
        p.extendArm(side, angle);
    return p;
}

// Every move here is airborne, starts from starts::airborne and returns to airTuck(0).
// AirDropElbow is the only air command normal, and only AirJab and AirKick set `kara`.
inline void addAir(MoveSet& set) {
    const Pose tuck = airTuck(0);
    set["AirJab"] = strikeMove({.category = cat::AirNormal,
                                .from = starts::airborne,
                                .base = tuck,
                                .windUp = airTuck(0.1f),
                                .hit = airStrike(0, false, -0.6f),
                                .timing = {0, 4, 6, 6, 1},
                                .effect = {5, 12, 8, {1, 0}},
                                .limb = {J::Wrist0, J::Hand0},
                                .sound = "whoosh_light",
                                .pad = 5,
                                .airborne = true,
                                .kara = true});

    set["AirKick"] = strikeMove({.category = cat::AirNormal,
                                 .from = starts::airborne,
                                 .base = tuck,
                                 .windUp = airTuck(0.1f),
                                 .hit = airStrike(0, true, -0.7f),
                                 .timing = {0, 6, 8, 6, 1},
                                 .effect = {8, 15, 10, {1.5f, 0}},
                                 .limb = {J::Knee0, J::Ankle0, J::Toe0},
                                 .sound = "whoosh_medium",
                                 .pad = 5,
                                 .airborne = true,
                                 .kara = true});

    // The lead leg comes from airStrike at -1.0 rad, then the rear leg is laid straight steeper
    // still at -1.25. `limb` lists both ankles and both toes, so both feet strike.
    Pose stomp = airStrike(0, true, -1.0f);
    stomp.extendLeg(1, -1.25f, -0.9f);
    set["AirStomp"] = strikeMove({.category = cat::AirNormal,
                                  .from = starts::airborne,
                                  .base = tuck,
                                  .windUp = airTuck(0),
                                  .hit = stomp,
                                  .timing = {0, 9, 8, 6, 1},
                                  .effect = {12, 18, 12, {2, 0}},
                                  .limb = {J::Ankle0, J::Toe0, J::Ankle1, J::Toe1},
                                  .sound = "whoosh_heavy",
                                  .pad = 6,
                                  .airborne = true});

    Pose elbow = airTuck(0.3f);
    upright(elbow, 0.7f);
    // ElbowDown equals arm()'s default bend, so the call only spells it out. The wrist stays close
    // at {10, 32} and the body leans 0.7 forward over it, so the elbow leads.
    elbow.arm(0, {10, 32}, ElbowDown).fist(0, 1.5f);
    set["AirDropElbow"] = strikeMove({.category = cat::AirCommandNormal,
                                      .from = starts::airborne,
                                      .base = tuck,
                                      .windUp = airTuck(0),
                                      .hit = elbow,
                                      .timing = {0, 5, 10, 4, 1},
                                      .effect = {10, 16, 10, {1.5f, 0}},
                                      .limb = {J::Elbow0, J::Wrist0, J::Knee0},
                                      .sound = "whoosh_medium",
                                      .pad = 6,
                                      .push = {0, -3},
                                      .airborne = true});
}

// Command normals return to the stance guard. StepKick and BackFist open a cancel window in
// recovery; SlideKick does not, and it uses `step` rather than `lunge`.
inline void addCommand(MoveSet& set) {
    const Pose guard = stance();
    // 6B: a stepping rear-leg kick.
    set["StepKick"] = strikeMove({.category = cat::CommandNormal,
                                  .from = starts::standing,
                                  .base = guard,
                                  .windUp = chamber(1, 0.05f),
                                  .hit = kick(1, 0.25f, -0.25f),
                                  .timing = {0, 12, 3, 12, 4},
                                  .effect = {10, 19, 13, {2.5f, 0}},
                                  .limb = {J::Knee1, J::Ankle1, J::Toe1},
                                  .sound = "whoosh_medium",
                                  .cancelRecovery = true,
                                  .push = {3, 0}});

    // 4B: a long spinning back-fist.
    Pose spinWind = lunge(-2, -0.1f);
    spinWind.arm(0, {-4, 54}).fist(0, 3.0f);
    set["BackFist"] = strikeMove({.category = cat::CommandNormal,
                                  .from = starts::standing,
                                  .base = guard,
                                  .windUp = spinWind,
                                  .hit = bentPunch(0, 0.12f, 0, 0.15f, 13),
                                  .timing = {2, 8, 3, 12, 4},
                                  .effect = {9, 20, 14, {2.5f, 0}},
                                  .limb = {J::Elbow0, J::Wrist0, J::Hand0},
                                  .sound = "whoosh_medium",
                                  .cancelRecovery = true,
                                  .pad = 5,
                                  .lunge = 29.5f});

    // 3C: a slide along the floor that takes the legs away.
    Pose slide = crouchKick(0, -0.3f, 9);
    upright(slide, -0.3f);
    // A copy, so appending cat::Crouch lets SlideKick start from a crouch too, while
    // starts::standing stays unchanged for every other move.
    std::vector<int> low = starts::standing;
    low.push_back(cat::Crouch);
    set["SlideKick"] = strikeMove({.category = cat::CommandNormal,
                                   .from = low,
                                   .base = guard,
                                   .windUp = crouch(2),
                                   .hit = slide,
                                   .timing = {0, 8, 6, 14, 4},
                                   .effect = {10, 30, 10, {1, 1.0f}, true},
                                   .limb = {J::Knee0, J::Ankle0, J::Toe0},
                                   .sound = "whoosh_heavy",
                                   .pad = 5,
                                   .push = {6, 0},
                                   .step = 8.5f});
}

// Target combos: each follow-up starts only out of the named move, on its button, and steps in
// far enough to reach an opponent the first hit has pushed away.
inline void addChains(MoveSet& set) {
    // None of these sets `category` or `from`; customFrom alone names the move each one follows.
    // Jab, then JabFollow, then ChainKick makes a three-hit chain, and HookFollow branches off
    // StraightPunch.
    Pose followWind = lunge(5, 0.1f);
    followWind.arm(1, {6, 56});
    set["JabFollow"] = strikeMove({.base = stance(),
                                   .windUp = followWind,
                                   .hit = bentPunch(1, 0.0f, 10, 0.35f, 8),
                                   .timing = {0, 4, 2, 6, 2},
                                   .effect = {5, 14, 9, {1.5f, 0}},
                                   .limb = {J::Elbow1, J::Wrist1, J::Hand1},
                                   .sound = "whoosh_light",
                                   .cancelRecovery = true,
                                   .customFrom = "Jab",
                                   .pad = 5,
                                   .push = {2.5f, 0},
                                   .lunge = 8.0f});

    // ChainKick has no cancelRecovery, so it ends the Jab chain, and it covers ground with `step`
    // rather than `lunge`.
    set["ChainKick"] = strikeMove({.base = stance(),
                                   .windUp = chamber(0, -0.1f),
                                   .hit = kick(0, 0.35f, -0.3f),
                                   .timing = {0, 8, 3, 14, 4},
                                   .effect = {10, 30, 12, {2, 2.5f}, true},
                                   .limb = {J::Knee0, J::Ankle0, J::Toe0},
                                   .sound = "whoosh_heavy",
                                   .customFrom = "JabFollow",
                                   .pad = 6,
                                   .push = {2, 0},
                                   .step = 11.0f});

    Pose hook = lunge(0, 0.15f);
    // ElbowUp bends the elbow upward instead of down, giving a hooked arm. The hit pose stands at
    // step 0 while the wind-up had stepped 4 forward, so the feet draw back as the hook lands.
    hook.arm(0, {18, 60}, ElbowUp).fist(0, 0.4f);
    set["HookFollow"] = strikeMove({.base = stance(),
                                    .windUp = lunge(4, 0.1f),
                                    .hit = hook,
                                    .timing = {0, 7, 3, 12, 4},
                                    .effect = {10, 20, 12, {2.5f, 0}},
                                    .limb = {J::Elbow0, J::Wrist0, J::Hand0},
                                    .sound = "whoosh_medium",
                                    .cancelRecovery = true,
                                    .customFrom = "StraightPunch",
                                    .pad = 6,
                                    .push = {3, 0},
                                    .lunge = 16.5f});
}

// The six groups write 21 distinct keys, so the order of these calls does not change the resulting
// set.
inline void add(MoveSet& set) {
    addStandingPunches(set);
    addStandingKicks(set);
    addCrouching(set);
    addAir(set);
    addCommand(set);
    addChains(set);
}

} // namespace normals
