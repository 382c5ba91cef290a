/*
 * Condenses each remote peer's session statistics into one ConnectionFigures. frame is called once
 * per match frame to count refused frames. update is called whenever figures are wanted; it
 * combines the peers and paces the rollback rate by wall time.
 */
#include "net/connection_meter.h"

#include <algorithm>

void ConnectionMeter::reset() {
    *this = ConnectionMeter();
}

void ConnectionMeter::frame(bool stepped) {
    if (stepped) {
        // The cap makes stalling clear after exactly StallWarningFrames stepped frames following
        // the last refusal.
        sinceStall = std::min(sinceStall + 1, StallWarningFrames);
        return;
    }
    stalled++;
    sinceStall = 0;
}

ConnectionFigures ConnectionMeter::update(std::span<const GGPONetworkStats> peers, int frameDelay,
                                          uint32_t nowMs) {
    ConnectionFigures figures;
    figures.frameDelay = frameDelay;
    figures.framesStalled = stalled;
    figures.stalling = sinceStall < StallWarningFrames;
    for (const GGPONetworkStats& peer : peers) {
        figures.ping = std::max(figures.ping, peer.network.ping);
        // A negative local_frames_behind means this game is ahead; the largest lead over any peer
        // is kept.
        figures.framesAhead = std::max(figures.framesAhead, -peer.timesync.local_frames_behind);
        figures.bytesSentPerSecond += peer.network.bytes_per_second_sent;
        figures.bytesReceivedPerSecond += peer.network.bytes_per_second_received;
    }
    // The session counts these once for all peers.
    if (!peers.empty()) {
        const GGPONetworkStats& any = peers.front();
        figures.rollbacks = any.session.rollbacks;
        figures.longestRollback = any.session.longest_rollback;
        figures.datagramsDropped =
            any.session.datagrams_dropped + any.session.datagrams_forged + any.session.datagrams_unsent;
    }
    // The first call only records a baseline and leaves the rate at 0. Later calls refresh the
    // rate once a window has passed: 30 more rollbacks over 1500 ms give 20 per second.
    if (!sampled) {
        sampled = true;
        sampleMs = nowMs;
        sampleRollbacks = figures.rollbacks;
    } else if (nowMs - sampleMs >= RateWindowMs) {
        rate = static_cast<float>(figures.rollbacks - sampleRollbacks) * 1000.0f /
               static_cast<float>(nowMs - sampleMs);
        sampleMs = nowMs;
        sampleRollbacks = figures.rollbacks;
    }
    figures.rollbacksPerSecond = rate;
    return figures;
}
