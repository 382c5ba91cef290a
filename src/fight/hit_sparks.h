#pragma once
// Sparks where a blow lands: a burst for a hit, a larger one for a heavy hit and a cold flash for
// a block. They are read from the match state each time a frame is drawn (a struck fighter asks
// for a hit stop and sits in it while its freeze counts up, and remembers which keyframe of which
// attacker struck it), so the snapshot carries nothing for them and a rollback that replays a
// step can neither lose nor repeat one.

#include "fight/player.h"
#include "platform/math.h"

#include <vector>

namespace sf {
class RenderTarget;
}

struct HitSpark {
    enum Kind { Hit, HeavyHit, Block };

    Kind kind = Hit;
    Vector2 point;     // world position of the contact
    int age = 0;       // frames since the blow landed, 0 on the frame it lands
    int life = 0;      // frames the spark is shown
    int direction = 1; // the way the blow travels: the attacker's facing
};

// Damage above which a hit is heavy, as for its sound.
inline constexpr int HeavyHitDamage = 10;

// The sparks of the fighters struck on this step or still in the hit stop that followed.
std::vector<HitSpark> getHitSparks(Player::Others players);

// Draws one spark through the window's camera onto `target`.
void drawHitSpark(sf::RenderTarget& target, const HitSpark& spark);
void drawHitSparks(sf::RenderTarget& target, Player::Others players);
