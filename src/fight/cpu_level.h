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
    int reaction = 0;   // frames between seeing something and answering it
    int blockRate = 0;  // percent: guards when the opponent is in reach, blocks a seen attack
    int punishRate = 0; // percent: punishes a move left open, anti-airs a jump
    int comboLength = 0; // moves chained after the one that hit

    static CpuLevel of(int level) {
        static constexpr CpuLevel Table[] = {
            {1, 28, 5, 5, 0},    {2, 24, 15, 15, 0},  {3, 20, 30, 30, 1}, {4, 17, 45, 45, 1},
            {5, 14, 60, 60, 2},  {6, 11, 72, 72, 2},  {7, 9, 84, 84, 3},  {8, 7, 95, 95, 3},
        };
        return Table[std::clamp(level, Lowest, Highest) - 1];
    }
};
