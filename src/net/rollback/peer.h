#pragma once
// What a session keeps about one remote peer (one remote player): where it is, how far the
// handshake got, what it has acknowledged, when it was last heard, and the samples behind the
// round trip, the time sync and the traffic figures.

#include "protocol.h"

#include <cstdint>

namespace rollback {

// Samples kept for the time sync, one per quality report: the last 0.8 s, so that the average
// follows a hitch or a loop running a little fast instead of remembering how things stood before
// it. A recommendation waits for a full window.
inline constexpr int AdvantageSamples = 4;
inline constexpr int MinAdvantageSamples = AdvantageSamples;

class Peer {
public:
    enum class Phase { Syncing, Running, Disconnected };

    int player = -1; // index in the synchronized input block
    uint32_t ip = 0;
    uint16_t port = 0;

    Phase phase = Phase::Syncing;
    uint32_t remoteMagic = 0; // 0 until the peer's first datagram
    bool heardFrom = false;
    bool interrupted = false;
    uint32_t lastReceivedMs = 0;

    // With a match key: datagrams sent to the peer, the highest count received from it, and which
    // of the 64 counts below that have arrived (bit 0 is the highest).
    uint32_t sentCounter = 0;
    uint32_t highestCounter = 0;
    uint64_t counterWindow = 0;

    // Handshake.
    uint32_t syncNonce = 0;
    int syncRoundTrips = 0;
    uint32_t lastSyncSendMs = 0;

    // Input exchange: the first frame of our input the peer still misses, and the ack we last
    // sent it, so a changed ack is sent even when there is no new input.
    int32_t ackFrame = 0;
    int32_t ackSent = -1;
    uint32_t lastInputSendMs = 0;
    uint32_t lastSendMs = 0;

    // Quality and time sync.
    uint32_t lastQualityMs = 0;
    int roundTripMs = 0;
    uint32_t echoStamp = 0; // the peer's last stamp, sent back in our next report
    uint32_t echoReceivedMs = 0;
    bool hasEcho = false;
    int32_t remoteFrame = 0;
    float localAdvantage[AdvantageSamples] = {};
    float remoteAdvantage[AdvantageSamples] = {};
    int advantageCount = 0; // samples taken since the last reset (the ring keeps the newest)

    // Desync detection: the peer's last reported confirmed checksum.
    int32_t remoteChecksumFrame = -1;
    int32_t remoteChecksum = 0;
    int32_t lastDesyncFrame = -1;

    // Traffic, UDP and IP headers included.
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t rateBaseSent = 0;
    uint64_t rateBaseReceived = 0;
    uint32_t rateBaseMs = 0;
    int bytesPerSecondSent = 0;
    int bytesPerSecondReceived = 0;

    bool connected() const { return phase != Phase::Disconnected; }
    void addAdvantage(float local, float remote) {
        localAdvantage[advantageCount % AdvantageSamples] = local;
        remoteAdvantage[advantageCount % AdvantageSamples] = remote;
        advantageCount++;
    }
    float averageLocalAdvantage() const { return average(localAdvantage); }
    float averageRemoteAdvantage() const { return average(remoteAdvantage); }
    void updateRates(uint32_t now) {
        const uint32_t elapsed = now - rateBaseMs;
        if (elapsed < 1000) return;
        bytesPerSecondSent = static_cast<int>((bytesSent - rateBaseSent) * 1000 / elapsed);
        bytesPerSecondReceived = static_cast<int>((bytesReceived - rateBaseReceived) * 1000 / elapsed);
        rateBaseSent = bytesSent;
        rateBaseReceived = bytesReceived;
        rateBaseMs = now;
    }

private:
    float average(const float (&samples)[AdvantageSamples]) const {
        const int n = advantageCount < AdvantageSamples ? advantageCount : AdvantageSamples;
        if (n == 0) return 0;
        float sum = 0;
        for (int i = 0; i < n; i++)
            sum += samples[i];
        return sum / static_cast<float>(n);
    }
};

} // namespace rollback
