#pragma once
// What an online player sees of the connection: the figures the match screen's corner indicator
// and its F1 overlay show. The session knows most of them per remote peer; the meter folds them
// into one line (the worst ping and lead, the traffic of all peers) and adds what only the driver
// knows: the frames the session would not step, and the rollbacks of the last second.

#include "net/rollback/rollback.h"

#include <array>
#include <cstdint>
#include <span>

// How the datagrams of a room slot travel: straight between the games, or through a relay.
enum class Route : uint8_t { None, Direct, Relayed };

struct ConnectionFigures {
    int ping = 0;        // ms, the slowest peer's round trip
    int frameDelay = 0;  // frames the local input is held back
    int framesAhead = 0; // frames ahead of the furthest-behind peer (time sync)
    float rollbacksPerSecond = 0;
    int rollbacks = 0;
    int longestRollback = 0; // frames
    int framesStalled = 0;
    bool stalling = false; // the session refused a frame a moment ago
    int bytesSentPerSecond = 0;
    int bytesReceivedPerSecond = 0;
    int datagramsDropped = 0; // refused on arrival for any reason, or not taken by the socket
    // Per room slot; None for our own and for empty ones.
    std::array<Route, 4> routes{};
};

class ConnectionMeter {
public:
    // A single refused frame would flash by unread: the warning stays this long after one.
    static constexpr int StallWarningFrames = 20;
    static constexpr uint32_t RateWindowMs = 1000;

    void reset();
    // One frame of the running match: whether the session let it step.
    void frame(bool stepped);
    // The figures from each remote peer's statistics; `nowMs` paces the rollback rate.
    ConnectionFigures update(std::span<const GGPONetworkStats> peers, int frameDelay, uint32_t nowMs);

private:
    int stalled = 0;
    int sinceStall = StallWarningFrames;
    bool sampled = false;
    uint32_t sampleMs = 0;
    int sampleRollbacks = 0;
    float rate = 0;
};
