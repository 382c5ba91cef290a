/*
 * Builds a motion string from a fighter's button history and picks the custom move a cancel goes
 * into. buildInputBuffer writes the history oldest first, one '|'-ended token per step;
 * motionMatches looks for a slot's motion in that text, and searchBestMove keeps the longest
 * matching motion among the moves allowed from the current one.
 */
#include "fight/player.h"

#include "fight/player_sim.h"

#include <algorithm>

namespace {
constexpr int AttackButtons[] = {Button::A, Button::B, Button::C, Button::D, Button::Taunt};
// Paired with AttackButtons by index, with Taunt written as P.
constexpr char AttackLetters[] = {'A', 'B', 'C', 'D', 'P'};
constexpr int MotionGap = 10;

bool sameDirections(Button::Flag a, Button::Flag b) {
    return a.Up == b.Up && a.Down == b.Down && a.Left == b.Left && a.Right == b.Right;
}

bool motionMatches(std::string_view motion, std::string_view buffer) {
    size_t j = 0;
    // Motion characters must appear in order with anything between them; ten steps without
    // progress restart from the motion's first character, and an empty motion never matches.
    int budget = MotionGap;
    for (const char c : buffer) {
        if (j >= motion.size()) break;
        if (c == '|') {
            budget -= 1;
            if (budget <= 0) j = 0;
        }
        if (motion[j] == c) {
            j += 1;
            budget = MotionGap;
            if (j == motion.size()) return true;
        }
    }
    return false;
}
} // namespace

namespace PlayerSim {
bool has(Button::Flag flag, int button) {
    switch (button) {
    case Button::Up:
        return flag.Up;
    case Button::Down:
        return flag.Down;
    case Button::Left:
        return flag.Left;
    case Button::Right:
        return flag.Right;
    case Button::A:
        return flag.A;
    case Button::B:
        return flag.B;
    case Button::C:
        return flag.C;
    case Button::D:
        return flag.D;
    case Button::Taunt:
        return flag.Taunt;
    default:
        return false;
    }
}

void buildInputBuffer(const Player::State& state, InputBuffer& out) {
    out.length = 0;
    // The oldest entry is only compared against, since each token needs the step before it.
    for (int i = Button::History - 2; i >= 0; i--) {
        const Button::Flag entry = state.inputHistory[i];
        int x = 0;
        int y = 0;
        // A direction is written only on the step it changes, so holding down shows one 2 and then
        // 5s; x is relative to facing, so left while facing -1 writes 6.
        if (!sameDirections(entry, state.inputHistory[i + 1])) {
            y = static_cast<int>(entry.Up) - static_cast<int>(entry.Down);
            x = state.facing * (static_cast<int>(entry.Right) - static_cast<int>(entry.Left));
        }
        out.text[out.length++] = static_cast<char>('5' + x + 3 * y);
        bool first = true;
        for (int b = 0; b < 5; b++) {
            if (!has(entry, AttackButtons[b])) continue;
            if (!first) out.text[out.length++] = '+';
            out.text[out.length++] = AttackLetters[b];
            first = false;
        }
        out.text[out.length++] = '|';
    }
}

int searchBestMove(const Player& player, std::string_view buffer) {
    const Animation* current = player.getAnimation(player.state.moveIndex);
    if (!current) return -1;
    const bool knownCategory = current->category >= 0 && current->category < MoveCategory::Total;
    int best = -1;
    for (int slot = Move::Custom00; slot <= Move::Custom24; slot++) {
        const Animation* candidate = player.getAnimation(slot);
        if (!candidate) continue;
        // A candidate is allowed when its from table includes the current move's category or its
        // customFrom names the current animation; an unknown category leaves only the name test.
        const bool allowed =
            (knownCategory && candidate->from[current->category]) || candidate->customFrom == current->name;
        if (!allowed) continue;
        const std::string& motion = player.config.motions[slot];
        if (!motionMatches(motion, buffer)) continue;
        // Only a strictly longer motion replaces the best, so a tie keeps the lower slot.
        if (best == -1 || motion.size() > player.config.motions[best].size()) best = slot;
    }
    return best;
}
} // namespace PlayerSim

Vector2 Player::getSOCD(int index) const {
    if (index < 0 || index >= Button::History) return {};
    const Button::Flag entry = state.inputHistory[index];
    // Opposite directions cancel: left and right held together give x 0.
    const int x = static_cast<int>(entry.Right) - static_cast<int>(entry.Left);
    const int y = static_cast<int>(entry.Up) - static_cast<int>(entry.Down);
    return {static_cast<float>(x), static_cast<float>(y)};
}

std::string Player::getInputBuffer() const {
    PlayerSim::InputBuffer buffer;
    PlayerSim::buildInputBuffer(state, buffer);
    return std::string(buffer.view());
}

int Player::searchBestMove(const std::string& buffer) const {
    return PlayerSim::searchBestMove(*this, buffer);
}
