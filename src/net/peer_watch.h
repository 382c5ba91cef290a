#pragma once
// What this peer knows of the others during an online match: who left, whose connection is
// interrupted or lost, and whether the peers' matches differ. The match screen shows its notice,
// and a match some peer left or lost is over for every peer: a departed peer's rematch vote is
// an "end".

#include <string>

class PeerWatch {
public:
    enum class State { Playing, Interrupted, Left, Lost };

    void reset();
    // Room slot `slot` (0 to 3) went quiet, came back, told us it leaves, or was dropped.
    void interrupted(int slot);
    void resumed(int slot);
    void left(int slot);
    void lost(int slot);
    // The peers' snapshots of `frame` differ.
    void desync(int frame);

    State state(int slot) const;
    // True once the match cannot go on: a peer left or was lost, or the matches differ.
    bool over() const;
    // The line the screen shows, naming players by their room slot from 1; empty when all is well.
    std::string notice() const;

private:
    State states[4] = {};
    int desyncFrame = -1;
};
