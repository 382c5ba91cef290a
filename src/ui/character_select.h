#pragma once
// The character select: one fighter creator per local player, side by side in columns of the
// window, until every player has confirmed a fighter or one backs out.

#include "fight/player.h"
#include "ui/creator.h"

#include <vector>

class CharacterSelect {
public:
    // players is 1, 2 or 4. One configuration per player, in player order, on the first frame in
    // which all are confirmed; empty when a player backs out of the slot grid, Escape is pressed
    // or the window closes.
    static std::vector<Player::Config> run(int players);

    enum class Step { Waiting, Cancelled, AllReady };

    explicit CharacterSelect(int players);
    // Updates the creators in player order (input and drawing). Cancelled stops at the creator
    // that backed out; AllReady fills `confirmed` with every player's configuration.
    Step frame(std::vector<Player::Config>& confirmed);

    std::vector<Creator> creators;
};
