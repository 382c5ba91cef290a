#pragma once
// What the computer opponent's level 1 to 8 changes: how many frames it needs before it
// answers what it sees, how often it blocks and punishes, and how many moves it chains after a
// hit. Everything else (what it reads, which moves it may use, how fast it types) is the same at
// every level.

#include <algorithm>

struct CpuLevel {
    static constexpr int Lowest = 1;
    static constexpr int Highest = 8;

    int level = Lowest;
    int reaction = 0;    // frames between seeing something and answering it
    int blockRate = 0;   // percent: guards when the opponent is in reach, blocks a seen attack
    int punishRate = 0;  // percent: punishes a move left open, anti-airs a jump
    int comboLength = 0; // moves chained after the one that hit

    static CpuLevel of(int level) {
        static constexpr CpuLevel Table[] = {
            {1, 30, 0, 0, 0},   {2, 24, 20, 20, 0}, {3, 18, 40, 40, 1}, {4, 12, 65, 65, 1},
            {5, 10, 72, 72, 2}, {6, 9, 80, 80, 2},  {7, 8, 88, 88, 3},  {8, 6, 95, 95, 3},
        };
        return Table[std::clamp(level, Lowest, Highest) - 1];
    }
};
