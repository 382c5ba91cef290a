#pragma once
// What a recorded motion means to the move matcher. A recording is cut at its last button press
// (what follows it, a release to neutral, only delays the move while a shorter motion fires), and
// two custom slots can clash: the same motion, where the lower slot always wins, or one motion
// completed before the other is finished, so that it always comes out first.

#include "model/player_config.h"

#include <string>
#include <vector>

namespace MotionRules {

// The recording as the matcher should see it: everything after the last button dropped; a
// motion of directions only keeps its last direction (trailing neutral digits dropped).
std::string finishRecording(const std::string& motion);

struct Clash {
    enum Kind { Same, TakenFirst };
    Kind kind = Same;
    int slot = 0;   // the slot that was checked
    int other = 0;  // the slot it clashes with
    int winner = 0; // the slot whose move comes out
};

// The clashes of custom slot `slot` with every other custom slot whose move could start at the
// same moment (a shared state it starts from, or the same move it follows).
std::vector<Clash> clashesOf(const PlayerConfig& config, int slot,
                             const PlayerConfig::AnimationSource& animations);

// Every clash among the custom slots, each pair once.
std::vector<Clash> allClashes(const PlayerConfig& config, const PlayerConfig::AnimationSource& animations);

// One line for the player: "236A (Custom01) is also Custom03's: Custom01 wins".
std::string describe(const PlayerConfig& config, const Clash& clash);

} // namespace MotionRules
