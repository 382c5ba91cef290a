#pragma once
// Specials, supers and grabs, on the ground and in the air. Specials cancel out of normals and
// supers out of normals and specials (their `from` lists the attack categories; the dash punch
// and the palm blast open a cancel window in their recovery); travelling moves get their
// push on a one-frame keyframe and coast on the ground friction; supers strike once per active
// keyframe, so several active keyframes make a multi-hit.

#include "normals.h"

#include <vector>

namespace specials {

inline std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const std::vector<int> groundSpecial =
    join(join(starts::standing, starts::crouching), {cat::Normal, cat::CommandNormal});
inline const std::vector<int> groundSuper = join(groundSpecial, {cat::Special});
inline const std::vector<int> airSpecial = join(starts::airborne, {cat::AirNormal, cat::AirCommandNormal});
inline const std::vector<int> airSuper = join(airSpecial, {cat::AirSpecial});

using normals::chamber;
using normals::kick;
using normals::lunge;
using normals::punch;

inline void addRisingUppercut(MoveSet& set) {
    // 623C: a rising uppercut, out in 3 frames and very punishable. The fist rises in front
    // of the chest so it catches a standing opponent as well as a jumping one.
    Pose up = lunge(4, 0.05f);
    up.extendArm(1, 1.1f).leg(0, {14, -8}).leg(1, {-8, -4}).foot(0, -1.1f);
    Pose top = airTuck(0.5f);
    top.extendArm(1, 1.4f);
    const Hit rising{13, 30, 12, {1.5f, 3.5f}, true};
    const Hit late{8, 24, 10, {1, 3}, true}; // the tail of the rise hits softer
    const std::vector<int> fist{J::Neck, J::Shoulder1, J::Elbow1, J::Wrist1, J::Hand1};
    set["RisingUppercut"] =
        makeMove(cat::Special, groundSpecial,
                 {K(crouch(3), 3).sound("whoosh_heavy"), K(up, 1).impulse(1.5f, 5.5f).strike(fist, rising, 7),
                  K(up, 7).strike(fist, late, 7), K(top, 14), K(airTuck(1), 18)});
}

inline void addGround(MoveSet& set) {
    const Pose guard = stance();
    // 236A: a dashing straight.
    set["RushPunch"] = strikeMove({.category = cat::Special,
                                   .from = groundSpecial,
                                   .base = guard,
                                   .windUp = lunge(6, 0.3f),
                                   .hit = punch(1, 0.0f, 5, 0.3f),
                                   .timing = {3, 3, 4, 14, 4},
                                   .effect = {10, 20, 14, {3, 0}},
                                   .limb = {J::Elbow1, J::Wrist1, J::Hand1},
                                   .sound = "whoosh_medium",
                                   .cancelRecovery = true,
                                   .pad = 5,
                                   .push = {6, 0},
                                   .lunge = 12.0f});

    // 214B: a travelling spin kick that strikes twice.
    Pose turn = chamber(0, -0.2f);
    turn.spin(0.15f);
    set["SpinKick"] = makeMove(
        cat::Special, groundSpecial,
        {K(guard, 3), K(chamber(0, 0), 1).impulse(4.5f, 0).sound("whoosh_medium"), K(chamber(0, 0), 3),
         K(kick(0, 0.1f, -0.3f), 3).strike({J::Knee0, J::Ankle0, J::Toe0}, {6, 16, 10, {0.5f, 0}}, 5),
         K(turn, 2),
         K(kick(0, 0.2f, -0.3f), 3).strike({J::Knee0, J::Ankle0, J::Toe0}, {6, 18, 12, {2, 0}}, 5),
         K(kick(0, 0.2f, -0.3f), 14), K(guard, 3)});
    step::stepIn(set["SpinKick"], 0, 13.5f);

    // 41236D: a shoulder charge that knocks down.
    Pose charge = lunge(8, 0.55f);
    charge.arm(0, {26, 46}, ElbowDown).arm(1, {16, 48});
    set["ShoulderCharge"] = strikeMove({.category = cat::Special,
                                        .from = groundSpecial,
                                        .base = guard,
                                        .windUp = crouch(1),
                                        .hit = charge,
                                        .timing = {2, 6, 8, 14, 4},
                                        .effect = {12, 30, 14, {3, 2}, true},
                                        .limb = {J::Neck, J::Shoulder0, J::Elbow0, J::Wrist0},
                                        .sound = "whoosh_heavy",
                                        .pad = 6,
                                        .push = {7, 0},
                                        .step = 6.5f});

    // 236C: a slow open-palm blast with the longest reach in the game.
    Pose palmWind = lunge(-3, -0.2f);
    palmWind.arm(0, {6, 50}).arm(1, {2, 52});
    Pose palm = lunge(0, 0.1f);
    palm.extendArm(0, 0.05f).extendArm(1, -0.05f);
    // Elbows a little bent: the body comes forward instead, so the palms stop on a body at point blank.
    for (const int side : {0, 1})
        palm.bendArm(side, 11, side ? -0.05f : 0.05f);
    K palmHit(palm, 4);
    const Vector2 reach = palm.at(J::Hand0);
    palmHit.strikeBox({reach.x - 6, reach.y + 12, 50, 24}, {11, 22, 16, {4, 0}});
    set["PalmBlast"] = makeMove(
        cat::Special, groundSpecial,
        {K(guard, 4), K(palmWind, 8).sound("whoosh_heavy"), palmHit, K(palm, 16).cancel(), K(guard, 4)});
    step::lungeIn(set["PalmBlast"], 0, 24.0f);
}

inline void addSupers(MoveSet& set) {
    const Pose guard = stance();
    // 236236C: a dashing barrage, four blows and a knock-down uppercut.
    std::vector<K> barrage{K(guard, 2), K(lunge(6, 0.3f), 1).impulse(5, 0).sound("super"),
                           K(lunge(6, 0.3f), 5)};
    for (int i = 0; i < 4; ++i) {
        const int side = i % 2;
        K blow(normals::bentPunch(side, side ? -0.1f : 0.1f, 10, 0.4f, 6), 3);
        blow.strike({J::wrist(side), J::hand(side)}, {7, 18, 8, {0.5f, 0}}, 6);
        if (i == 2) blow.sound("whoosh_medium");
        barrage.push_back(blow);
    }
    Pose upper = lunge(8, 0.1f);
    upper.extendArm(1, 1.3f);
    barrage.push_back(K(upper, 4)
                          .strike({J::Elbow1, J::Wrist1, J::Hand1}, {10, 30, 10, {2, 2.5f}, true}, 6)
                          .sound("whoosh_heavy"));
    barrage.push_back(K(upper, 16));
    barrage.push_back(K(guard, 4));
    set["FuryBarrage"] = makeMove(cat::Super, groundSuper, barrage);
    step::stepIn(set["FuryBarrage"], 0, 21.5f);

    // 214214D: three rising kicks carrying the opponent up, the last one knocking down.
    Pose rise = kick(0, 1.1f, 0.0f);
    rise.leg(1, {-6, -6});
    Pose flip = airTuck(0);
    flip.spin(0.8f);
    Pose stomp = airTuck(0.5f);
    stomp.extendLeg(0, -0.6f, -0.3f);
    set["MeteorKick"] = makeMove(
        cat::Super, groundSuper,
        {K(crouch(3), 4).sound("super"),
         K(rise, 1).impulse(1, 6).strike({J::Knee0, J::Ankle0, J::Toe0}, {10, 30, 10, {0.5f, 6.5f}}, 6),
         K(rise, 6)
             .strike({J::Knee0, J::Ankle0, J::Toe0}, {10, 30, 10, {0.5f, 5.5f}}, 6)
             .sound("whoosh_medium"),
         K(flip, 6),
         K(stomp, 8)
             .strike({J::Knee0, J::Ankle0, J::Toe0}, {14, 30, 12, {2, 0.5f}, true}, 7)
             .sound("whoosh_heavy"),
         K(stomp, 20)});
}

inline void addGrabs(MoveSet& set) {
    const Pose guard = stance();
    Pose reach = lunge(4, 0.25f);
    reach.arm(0, {30, 50}).arm(1, {26, 52});
    Pose hold = lunge(6, 0.3f);
    hold.arm(0, {32, 48}).arm(1, {28, 50});
    const std::vector<int> hands{J::Wrist0, J::Hand0, J::Wrist1, J::Hand1};
    // A+B: a quick close throw. It also cancels the first frames of a normal, so the button
    // pressed a frame before the other still throws.
    set["Throw"] =
        makeMove(cat::Grab, join(starts::standing, {cat::Normal}),
                 {K(guard, 1), K(reach, 2).sound("whoosh_light"),
                  K(hold, 2).strike(hands, {16, 40, 0, {3, 2.5f}, true}, 4), K(hold, 16), K(guard, 3)});
    // 63214C: a slower lunging grab that hurts more.
    Pose lungeReach = lunge(10, 0.35f);
    lungeReach.arm(0, {36, 48}).arm(1, {32, 50});
    // The motion passes through the crouch: the grab must start from there too.
    set["CommandGrab"] = makeMove(cat::Grab, join(starts::standing, starts::crouching),
                                  {K(guard, 2), K(lungeReach, 3).sound("whoosh_medium"),
                                   K(lungeReach, 2).strike(hands, {24, 40, 0, {2, 2.5f}, true}, 5),
                                   K(lungeReach, 20), K(guard, 4)});
    // A+B in the air: grabs whatever is below and in front.
    Pose airReach = airTuck(0.3f);
    upright(airReach, 0.5f);
    airReach.arm(0, {28, 30}).arm(1, {24, 32});
    set["AirThrow"] = makeMove(cat::AirGrab, join(starts::airborne, {cat::AirNormal}),
                               {K(airTuck(0), 2), K(airReach, 2).sound("whoosh_light"),
                                K(airReach, 3).strike(hands, {14, 40, 0, {3, 3}, true}, 8), K(airReach, 10),
                                K(airTuck(1), 1)});
}

inline void addAir(MoveSet& set) {
    const Pose tuck = airTuck(0);
    // 236B in the air: a steep dive kick.
    Pose dive = airTuck(0.4f);
    upright(dive, -0.2f);
    dive.extendLeg(0, -0.9f, -0.6f);
    set["DiveKick"] =
        makeMove(cat::AirSpecial, airSpecial,
                 {K(tuck, 3), K(dive, 1).impulse(3, -5).sound("whoosh_medium"),
                  K(dive, 20).strike({J::Knee0, J::Ankle0, J::Toe0}, {9, 16, 10, {2, 0}}, 6), K(dive, 1)});

    // 214B in the air: a hovering double spin kick.
    Pose spinA = airTuck(0.3f);
    spinA.extendLeg(0, -0.2f, 0.1f);
    Pose spinB = spinA;
    spinB.spin(0.3f);
    set["AirSpinKick"] = makeMove(
        cat::AirSpecial, airSpecial,
        {K(tuck, 2), K(airTuck(0.2f), 1).impulse(2, 3).sound("whoosh_medium"),
         K(spinA, 4).strike({J::Knee0, J::Ankle0, J::Toe0}, {6, 16, 10, {1, 0}}, 6), K(tuck, 2),
         K(spinB, 4).strike({J::Knee0, J::Ankle0, J::Toe0}, {6, 18, 12, {2, 0}}, 6), K(airTuck(1), 10)});

    // 236236C in the air: hangs, then rains kicks and ends on a stomp.
    std::vector<K> storm{K(tuck, 1).impulse(0, 4).sound("super"), K(tuck, 3)};
    for (int i = 0; i < 4; ++i) {
        const int side = i % 2;
        Pose p = airTuck(0.2f);
        p.extendLeg(side, -0.5f - 0.1f * side, -0.2f);
        storm.push_back(
            K(p, 3).strike({J::knee(side), J::ankle(side), J::toe(side)}, {8, 18, 8, {0.5f, 0}}, 7));
    }
    Pose stomp = airTuck(0.5f);
    stomp.extendLeg(0, -1.1f, -0.8f);
    storm.push_back(K(stomp, 6)
                        .strike({J::Knee0, J::Ankle0, J::Toe0}, {12, 30, 10, {2, 3}, true}, 7)
                        .sound("whoosh_heavy"));
    storm.push_back(K(stomp, 10));
    set["AirStorm"] = makeMove(cat::AirSuper, airSuper, storm);
}

inline void add(MoveSet& set) {
    addGround(set);
    addRisingUppercut(set);
    addSupers(set);
    addGrabs(set);
    addAir(set);
}

} // namespace specials
