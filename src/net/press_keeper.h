#pragma once
// This peer's fighter's input on its way into the session. A seat reports an attack button only
// on the frame it is pressed, but the session refuses input while it waits for the peers, and a
// press offered on such a frame would be gone. The keeper holds each press until the session has
// taken it, one press per frame taken, so that two taps during a stall still come out as two;
// the directions are always the ones held now.

#include <cstddef>
#include <cstdint>

class PressKeeper {
public:
    // The direction bits of an input word; the others are presses.
    static constexpr uint32_t Directions = 0xF;
    // Presses kept at most: after a stall this long the oldest are dropped, rather than firing
    // a second of stale attacks.
    static constexpr size_t Capacity = 8;

    // The word to hand the session this frame, from the word read from the seat now.
    uint32_t offer(uint32_t now) {
        if ((now & ~Directions) != 0) {
            if (count == Capacity) pop();
            kept[(first + count) % Capacity] = now & ~Directions;
            count++;
        }
        return (now & Directions) | (count > 0 ? kept[first] : 0);
    }
    // The session took the word last offered.
    void taken() {
        if (count > 0) pop();
    }
    void clear() { first = count = 0; }
    size_t waiting() const { return count; }

private:
    void pop() {
        first = (first + 1) % Capacity;
        count--;
    }
    uint32_t kept[Capacity] = {};
    size_t first = 0;
    size_t count = 0;
};
