#pragma once
// What a peer keeps about one spectator it serves: where it is, what it has acknowledged, how far
// the sending got, and when it last made progress. A spectator that stops making progress is
// dropped; it never holds the players back.

#include "counter_guard.h"

#include <cstdint>

namespace rollback {

struct SpectatorLink {
    bool active = false;
    uint32_t ip = 0;
    uint16_t port = 0;
    uint32_t remoteMagic = 0; // 0 until its first datagram
    bool heardFrom = false;
    uint32_t sentCounter = 0;
    CounterGuard counters;
    int32_t ackFrame = 0; // the first confirmed frame it misses
    int32_t sentUpTo = 0; // the next frame to send; goes back to ackFrame when acks stop coming
    // When it last acknowledged something new (or had nothing to wait for), and when it was
    // added: the drop runs from the later one.
    uint32_t lastProgressMs = 0;
    uint32_t lastRewindMs = 0;
    uint32_t lastSendMs = 0;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
};

} // namespace rollback
