#pragma once
// The character select: one fighter creator per local player, side by side in columns of the
// window, until every player has confirmed a fighter or one backs out.

#include "fight/player.h"
#include "ui/creator.h"

#include <string>
#include <vector>

class CharacterSelect {
public:
    // players is 1, 2 or 4. One configuration per player, in player order, on the first frame in
    // which all are confirmed; empty when a player backs out of the slot grid, Escape is pressed
    // or the window closes.
    // `cpuLevels`, when given, receives per player the computer level that plays the seat (0: the
    // player). Only a seat without a controller can be handed to the computer, in a row at the
    // bottom of its column.
    static std::vector<Player::Config> run(int players, std::vector<int>* cpuLevels = nullptr);

    enum class Step { Waiting, Cancelled, AllReady };

    explicit CharacterSelect(int players);
    // Updates the creators in player order (input and drawing). Cancelled stops at the creator
    // that backed out; AllReady fills `confirmed` with every player's configuration.
    Step frame(std::vector<Player::Config>& confirmed);

    std::vector<Creator> creators;
    std::vector<int> cpuLevels; // per player, 0 or the computer's level 1-8

    // The computer row of a column.
    Rectangle cpuRow(int player) const;

    // What a column's player is doing: "choosing", "building", "ready" or "waiting for N" (the
    // players not confirmed yet, once this one is).
    static std::string statusOf(const Creator& creator, int unconfirmed);

private:
    // Each column's status over it and the keys of every seat in the hint bar.
    void drawStatus() const;
};
