#include "model/motion_rules.h"

#include "model/animation.h"

#include <algorithm>

namespace MotionRules {
namespace {
bool isButton(char c) {
    return c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'P';
}

// Whether `part` can be read in `whole` in order, other characters in between: how the matcher
// finds a motion in the input buffer.
bool within(const std::string& part, const std::string& whole) {
    size_t j = 0;
    for (size_t i = 0; i < whole.size() && j < part.size(); i++)
        if (whole[i] == part[j]) j++;
    return !part.empty() && j == part.size();
}

// The motion without the input of its last frame: its last buttons (joined by "+") or, for a
// motion ending on a direction, its last direction.
std::string beforeLastPress(const std::string& motion) {
    if (motion.empty()) return {};
    size_t end = motion.size();
    if (isButton(motion[end - 1])) {
        while (end > 0 && (isButton(motion[end - 1]) || motion[end - 1] == '+'))
            end--;
    } else {
        end--;
    }
    return motion.substr(0, end);
}

bool startTogether(const Animation& a, const Animation& b) {
    for (size_t c = 0; c < a.from.size(); c++)
        if (a.from[c] && b.from[c]) return true;
    return !a.customFrom.empty() && a.customFrom == b.customFrom;
}
} // namespace

std::string finishRecording(const std::string& motion) {
    const size_t lastButton = motion.find_last_of("ABCDP");
    if (lastButton != std::string::npos) return motion.substr(0, lastButton + 1);
    const size_t lastDirection = motion.find_last_not_of('5');
    return lastDirection == std::string::npos ? std::string() : motion.substr(0, lastDirection + 1);
}

std::vector<Clash> clashesOf(const PlayerConfig& config, int slot,
                             const PlayerConfig::AnimationSource& animations) {
    std::vector<Clash> clashes;
    if (slot < Move::Custom00 || slot >= Move::Total) return clashes;
    const std::string& mine = config.motions[slot];
    const Animation* myMove = animations(config.moves[slot]);
    if (mine.empty() || !myMove) return clashes;
    for (int other = Move::Custom00; other < Move::Total; other++) {
        const std::string& theirs = config.motions[other];
        const Animation* theirMove = animations(config.moves[other]);
        if (other == slot || theirs.empty() || !theirMove || !startTogether(*myMove, *theirMove)) continue;
        // Equal motions: the lower slot. Otherwise the one completed a frame earlier comes out,
        // whichever is longer.
        if (mine == theirs)
            clashes.push_back({Clash::Same, slot, other, std::min(slot, other)});
        else if (within(theirs, beforeLastPress(mine)))
            clashes.push_back({Clash::TakenFirst, slot, other, other});
        else if (within(mine, beforeLastPress(theirs)))
            clashes.push_back({Clash::TakenFirst, slot, other, slot});
    }
    return clashes;
}

std::vector<Clash> allClashes(const PlayerConfig& config, const PlayerConfig::AnimationSource& animations) {
    std::vector<Clash> all;
    for (int slot = Move::Custom00; slot < Move::Total; slot++)
        for (const Clash& clash : clashesOf(config, slot, animations))
            if (clash.other > slot) all.push_back(clash);
    return all;
}

std::string describe(const PlayerConfig& config, const Clash& clash) {
    const auto named = [&](int slot) {
        return config.motions[slot] + " (" + Move::String[slot] + ")";
    };
    const std::string winner = Move::String[clash.winner];
    if (clash.kind == Clash::Same)
        return named(clash.slot) + " is also " + Move::String[clash.other] + "'s: " + winner + " wins";
    const int loser = clash.winner == clash.slot ? clash.other : clash.slot;
    return named(clash.winner) + " comes out before " + named(loser) + " is finished: " + winner + " wins";
}
} // namespace MotionRules
