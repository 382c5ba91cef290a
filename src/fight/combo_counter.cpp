/*
 * Updates the combo from one step's damage; a step that deals none or heals leaves every field as
 * it was.
 */
#include "fight/combo_counter.h"

void ComboCounter::update(int32_t healthBefore, bool stunnedBefore, int32_t healthAfter) {
    const int32_t dealt = healthBefore - healthAfter;
    if (dealt <= 0) return;
    lastHit = dealt;
    if (stunnedBefore && hits > 0) {
        hits += 1;
        damage += dealt;
    } else {
        hits = 1;
        damage = dealt;
    }
}
