#pragma once
// The base fighter, which every slot that was never saved holds, and the check that a fighter
// has what a match needs. The base fighter names the shipped stance animations by their slot's
// own name, a light, a medium and a heavy normal and a throw on the buttons (a few points of the
// budget) and a plain costume: it can fight at once, and the creator is where a player makes it
// their own.

#include "model/player_config.h"

#include <string>
#include <vector>

namespace BaseFighter {
PlayerConfig make();

// What keeps `config` from fighting, one short phrase per missing piece ("no Crouch move",
// "Jump move \"Hop\" not found", ...): a stance slot without a usable animation of its kind, or
// a custom slot naming an animation that is gone. Empty when the fighter can fight.
std::vector<std::string> whatIsMissing(const PlayerConfig& config,
                                       const PlayerConfig::AnimationSource& animations);
} // namespace BaseFighter
