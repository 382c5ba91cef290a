#pragma once
// The common shape of a single strike: lead-in from the base pose, wind-up, the active pose
// holding the hit box, recovery back towards the base pose. Startup is lead + windUp; advantage
// is the stun minus (active + recovery + settle).

#include "base_poses.h"
#include "keyframes.h"
#include "step.h"

#include <string>
#include <vector>

// Strikes are written with designated initializers that leave most fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace cat = MoveCategory;

// The categories a move may start from, by family.
namespace starts {
inline const std::vector<int> standing = {cat::Stand, cat::WalkForwards, cat::WalkBackwards};
inline const std::vector<int> crouching = {cat::Crouch};
inline const std::vector<int> airborne = {cat::Jump, cat::JumpForwards, cat::JumpBackwards};
// Crouching normals start from standing too: players press down and the button on one frame,
// which the fighter reads while still standing. Fighters bind them twice, to the button for the
// crouch and to 2 and the button, which outranks the standing normal on that button; the
// standing normal sits in a lower slot and so wins the bare button.
inline const std::vector<int> crouchingOrDown = {cat::Crouch, cat::Stand, cat::WalkForwards,
                                                 cat::WalkBackwards};
} // namespace starts

struct Timing {
    int lead = 0;     // frames in the base pose before the wind-up
    int windUp = 0;   // frames moving into the strike
    int active = 0;   // frames the hit box is out
    int recovery = 0; // frames pulling back; the cancel window of normals
    int settle = 1;   // frames in the base pose at the end
};

struct Strike {
    int category = cat::Normal;
    std::vector<int> from;
    Pose base;
    Pose windUp;
    Pose hit;
    Timing timing;
    Hit effect;
    std::vector<int> limb; // joints the hit box wraps
    std::string sound;
    bool cancelRecovery = false;
    std::string customFrom;
    float pad = 4;
    Vector2 push;          // one-frame impulse at the start of the wind-up
    bool airborne = false; // an air attack ends in its strike pose, still falling
    // The first frames may still be cancelled, so a second button pressed a frame or two late
    // (the other half of A+B) turns the strike into the move of both buttons.
    bool kara = false;
    // Units of the reach gained by stepping in during the wind-up rather than from the pose.
    float step = 0;
    // Units of the reach gained by lunging during the wind-up: `hit` is that much shorter.
    float lunge = 0;
};

// Frames from the start of a kara strike during which it may still be cancelled.
inline constexpr int KaraFrames = 3;

inline Animation strikeMove(const Strike& source) {
    Strike s = source;
    if (s.kara && s.timing.lead < KaraFrames) {
        // The kara frames come out of the wind-up: the startup stays the same.
        s.timing.windUp -= KaraFrames - s.timing.lead;
        s.timing.lead = KaraFrames;
    }
    std::vector<K> keys;
    if (s.timing.lead > 0) keys.push_back(K(s.base, s.timing.lead).cancel(s.kara));
    K wind(s.windUp, s.timing.windUp);
    wind.impulse(s.push.x, s.push.y).sound(s.sound);
    keys.push_back(wind);
    keys.push_back(K(s.hit, s.timing.active).strike(s.limb, s.effect, s.pad));
    keys.push_back(K(s.hit, s.timing.recovery).cancel(s.cancelRecovery));
    keys.push_back(K(s.airborne ? s.hit : s.base, s.timing.settle));
    if (s.push.x != 0 || s.push.y != 0) {
        // The push belongs to one frame only: split it off the wind-up.
        keys[s.timing.lead > 0 ? 1 : 0].frame.duration = 1;
        keys.insert(keys.begin() + (s.timing.lead > 0 ? 2 : 1), K(s.windUp, s.timing.windUp - 1));
    }
    Animation move = makeMove(s.category, s.from, keys, s.customFrom);
    // A kara strike moves from its last kara frame, whose cancel is read before the move is
    // made: a cancelled strike has not moved. Any other strike moves from its first.
    const int from = s.kara ? s.timing.lead - 1 : 0;
    if (s.step > 0) step::stepIn(move, from, s.step);
    if (s.lunge > 0) step::lungeIn(move, from, s.lunge);
    return move;
}
