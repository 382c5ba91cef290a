#pragma once
// Refuses a recorded datagram sent again: with a match key every datagram carries its sender's
// count of datagrams on that link, and a count is taken once. Datagrams overtaking each other still
// pass, within a window of the last 64 counts.

#include <cstdint>

namespace rollback {

struct CounterGuard {
    static constexpr uint32_t Window = 64;
    // The count travels little-endian just before the tag.
    static constexpr int Bytes = 4;
    static void write(uint32_t counter, uint8_t* out) {
        for (int k = 0; k < Bytes; k++)
            out[k] = static_cast<uint8_t>(counter >> (8 * k));
    }
    static uint32_t read(const uint8_t* c) {
        return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    }
    uint32_t highest = 0;
    uint64_t seen = 0; // bit k: count highest - k arrived

    bool fresh(uint32_t counter) const {
        if (counter == 0) return false;
        if (counter > highest) return true;
        const uint32_t back = highest - counter;
        return back < Window && !(seen >> back & 1u);
    }
    // Only for a datagram read whole, so that a stray high count cannot shut the link.
    void mark(uint32_t counter) {
        if (counter > highest) {
            const uint32_t shift = counter - highest;
            seen = shift >= Window ? 0 : seen << shift;
            seen |= 1;
            highest = counter;
            return;
        }
        seen |= uint64_t(1) << (highest - counter);
    }
};

} // namespace rollback
