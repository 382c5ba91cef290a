#pragma once
// What the computer opponent knows of its own fighter, worked out once when it is set up: for
// every custom move that input can start, where it may start from, its frame data, where its
// hit boxes reach on each active keyframe once the move's own impulses have carried the fighter,
// the frames that type its motion, and which moves the data says combo after it.

#include "platform/math.h"
#include "fight/cpu_motion_typist.h"
#include "fight/player.h"

#include <cstdint>
#include <string>
#include <vector>

class CpuMoveTable {
public:
    // One active keyframe: frames [start, end) of the move, the box around its hit boxes in the
    // fighter's own frame (facing positive x), and how far the move has carried the fighter by
    // its first frame when started from a standstill on the ground.
    struct Strike {
        int start = 0;
        int end = 0;
        Rectangle box;
        Vector2 carried;
        int damage = 0;
        int hitStun = 0;
        int blockStun = 0;
        bool knockdown = false;
    };

    struct FollowUp {
        int move = -1;    // index in moves()
        int earliest = 0; // first frame of the move before it on which it can come out
        int latest = 0;   // last such frame that still hits inside the hit stun
    };

    // The stance a move is typed from: some moves come out only while crouching or jumping, and
    // some only as the follow-up of another move.
    enum class Stance { Standing, Crouching, Air, FollowUp };

    struct Entry {
        int slot = -1;
        Stance stance = Stance::Standing;
        const Animation* animation = nullptr;
        int category = 0;
        bool grab = false;
        int startup = 0;
        int frameCount = 0;
        int damage = 0;
        int onHit = 0;
        int onBlock = 0;
        bool knockdown = false;
        float reach = 0; // farthest hit-box edge ahead of the fighter's start, over all strikes
        float top = 0;   // highest hit-box edge
        std::vector<Strike> strikes;
        std::vector<CpuKey> keys;      // typed from neutral in its stance
        std::vector<int> cancelFrames; // frames of this move that allow a cancel
        std::vector<FollowUp> followUps;

        int typingFrames() const { return static_cast<int>(keys.size()); }
        // May start while the fighter performs `current` (checked like the move selection does).
        bool startsFrom(const Animation* current) const;
    };

    // The frame data and strikes of any animation, as seen playing: no typing, no follow-ups.
    static Entry measure(const Animation& animation);

    CpuMoveTable() = default;
    explicit CpuMoveTable(const Player& fighter);

    const std::vector<Entry>& moves() const { return entries; }
    // The entry of a custom slot, or null.
    const Entry* bySlot(int slot) const;
    // Farthest reach of the moves started from the ground.
    float groundReach() const { return longestGroundReach; }

private:
    std::vector<Entry> entries;
    float longestGroundReach = 0;
};
