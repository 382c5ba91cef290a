/*
 * Keeps one State per room slot and the first frame at which the peers' matches differed. reset()
 * brings back all Playing and no desync. Slots outside 0 to 3 are ignored by every setter and read
 * as Playing.
 */
#include "net/peer_watch.h"

namespace {
bool valid(int slot) {
    return slot >= 0 && slot < 4;
}
} // namespace

void PeerWatch::reset() {
    *this = PeerWatch();
}

// Only a playing slot becomes interrupted; one that left or was lost stays so.
void PeerWatch::interrupted(int slot) {
    if (valid(slot) && states[slot] == State::Playing) states[slot] = State::Interrupted;
}

void PeerWatch::resumed(int slot) {
    if (valid(slot) && states[slot] == State::Interrupted) states[slot] = State::Playing;
}

void PeerWatch::left(int slot) {
    // A peer that said it leaves is dropped right after: it stays one that left.
    if (valid(slot) && states[slot] != State::Lost) states[slot] = State::Left;
}

// Left and Lost never replace each other: whichever arrives first stays.
void PeerWatch::lost(int slot) {
    if (valid(slot) && states[slot] != State::Left) states[slot] = State::Lost;
}

// Only the first desync is kept; a negative frame becomes 0, so desyncFrame >= 0 always means a
// desync.
void PeerWatch::desync(int frame) {
    if (desyncFrame < 0) desyncFrame = frame < 0 ? 0 : frame;
}

PeerWatch::State PeerWatch::state(int slot) const {
    return valid(slot) ? states[slot] : State::Playing;
}

bool PeerWatch::over() const {
    if (desyncFrame >= 0) return true;
    for (const State s : states)
        if (s == State::Left || s == State::Lost) return true;
    return false;
}

std::string PeerWatch::notice() const {
    if (desyncFrame >= 0)
        return "The matches differ from frame " + std::to_string(desyncFrame) + ": match stopped";
    // The worst news first: a departure ends the match, an interruption may still pass.
    for (const State wanted : {State::Left, State::Lost, State::Interrupted}) {
        // Within each state the lowest slot is named, so one line names one player.
        for (int slot = 0; slot < 4; slot++) {
            if (states[slot] != wanted) continue;
            const std::string player = "player " + std::to_string(slot + 1);
            if (wanted == State::Left) return player + " left";
            if (wanted == State::Lost) return "Connection lost: " + player;
            return "Connection to " + player + " interrupted";
        }
    }
    return {};
}
