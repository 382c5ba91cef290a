// The figures an online player sees: several peers folded into one line, the frames the session
// refused and the warning that follows one, and the rollbacks of the last second.
#include "net/connection_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
GGPONetworkStats peer(int ping, int behind, int sent, int received) {
    GGPONetworkStats stats{};
    stats.network.ping = ping;
    stats.timesync.local_frames_behind = behind;
    stats.network.bytes_per_second_sent = sent;
    stats.network.bytes_per_second_received = received;
    return stats;
}

TEST(ConnectionMeter, FoldsThePeersIntoTheWorstPingAndLeadAndAllTheTraffic) {
    std::vector<GGPONetworkStats> peers = {peer(40, -1, 900, 800), peer(120, -3, 1000, 700),
                                           peer(60, 2, 1100, 600)};
    // The session-wide counts are the same in every peer's record.
    for (GGPONetworkStats& p : peers) {
        p.session.rollbacks = 17;
        p.session.longest_rollback = 6;
        p.session.datagrams_dropped = 4;
        p.session.datagrams_forged = 2;
        p.session.datagrams_unsent = 1;
    }
    ConnectionMeter meter;
    const ConnectionFigures f = meter.update(peers, 2, 0);
    EXPECT_EQ(f.ping, 120);
    EXPECT_EQ(f.framesAhead, 3);
    EXPECT_EQ(f.frameDelay, 2);
    EXPECT_EQ(f.bytesSentPerSecond, 3000);
    EXPECT_EQ(f.bytesReceivedPerSecond, 2100);
    EXPECT_EQ(f.rollbacks, 17);
    EXPECT_EQ(f.longestRollback, 6);
    EXPECT_EQ(f.datagramsDropped, 7);
    // Behind every peer: nothing ahead.
    EXPECT_EQ(meter.update(std::vector{peer(10, 2, 0, 0)}, 0, 0).framesAhead, 0);
}

// A refused frame is counted at once and warned of until StallWarningFrames frames have stepped
// since; each stall starts the wait again.
TEST(ConnectionMeter, TheStallWarningHoldsForItsFramesAfterTheLastRefusedFrame) {
    const int hold = ConnectionMeter::StallWarningFrames;
    struct Case {
        std::string frames; // s stepped, x refused
        int stalled;
        bool stalling;
    };
    const Case cases[] = {
        {"", 0, false},
        {"sss", 0, false},
        {"x", 1, true},
        {"xx" + std::string(static_cast<size_t>(hold - 1), 's'), 2, true},
        {"xx" + std::string(static_cast<size_t>(hold), 's'), 2, false},
        {"x" + std::string(static_cast<size_t>(hold - 1), 's') + "x" +
             std::string(static_cast<size_t>(hold - 1), 's'),
         2, true},
    };
    const std::vector<GGPONetworkStats> one = {peer(30, 0, 0, 0)};
    for (const Case& c : cases) {
        ConnectionMeter meter;
        for (const char frame : c.frames)
            meter.frame(frame == 's');
        const ConnectionFigures f = meter.update(one, 0, 0);
        EXPECT_EQ(f.framesStalled, c.stalled) << c.frames;
        EXPECT_EQ(f.stalling, c.stalling) << c.frames;
    }
    ConnectionMeter meter;
    meter.frame(false);
    meter.reset();
    EXPECT_EQ(meter.update(one, 0, 0).framesStalled, 0);
}

// The rate is the rollbacks counted over the last full window; it holds between windows.
TEST(ConnectionMeter, RollbacksPerSecondComeFromTheLastFullSecond) {
    struct Sample {
        uint32_t ms;
        int rollbacks;
        float rate;
    };
    const Sample samples[] = {{0, 5, 0},         {999, 40, 0},     {1000, 45, 40.0f},
                              {1500, 60, 40.0f}, {2500, 45, 0.0f}, {4500, 85, 20.0f}};
    ConnectionMeter meter;
    for (const Sample& s : samples) {
        GGPONetworkStats stats = peer(30, 0, 0, 0);
        stats.session.rollbacks = s.rollbacks;
        EXPECT_FLOAT_EQ(meter.update(std::vector{stats}, 0, s.ms).rollbacksPerSecond, s.rate)
            << s.ms << " ms";
    }
}
} // namespace
