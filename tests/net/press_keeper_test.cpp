#include "net/press_keeper.h"

#include "support/session_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr uint32_t Right = 1u << 3, A = 1u << 4, B = 1u << 5;

TEST(PressKeeperTest, PressesWaitInOrderAndDirectionsAreAlwaysTheHeldOnes) {
    PressKeeper keeper;
    // Refused: A and then A with B (B tapped while A is held) wait, the held direction goes on.
    EXPECT_EQ(keeper.offer(A), A);
    EXPECT_EQ(keeper.offer(Right | A | B), Right | A);
    EXPECT_EQ(keeper.offer(0), A);
    keeper.taken();
    EXPECT_EQ(keeper.offer(Right), Right | A | B);
    keeper.taken();
    EXPECT_EQ(keeper.offer(Right), Right);
    keeper.taken();
    EXPECT_EQ(keeper.waiting(), 0u);

    // A stall longer than the keeper holds drops the oldest presses, never the newest.
    for (uint32_t i = 0; i < PressKeeper::Capacity + 2; i++)
        keeper.offer(A << (i % 5));
    EXPECT_EQ(keeper.waiting(), PressKeeper::Capacity);
    keeper.taken();
    keeper.taken();
    EXPECT_EQ(keeper.offer(0), A << (4 % 5));
}

// Both peers tap through their keepers, reading their seat once per loop tick as the game does,
// over a link where the session often refuses input: every tap reaches the session, in order,
// and both peers play the same match.
TEST(PressKeeperTest, EveryTapComesOutAtABadLink) {
    constexpr int TapTicks = 900;
    struct Tapper {
        PressKeeper keeper;
        int ticks = 0; // counted from the first input the session took
        bool started = false;
        int period = 8;
        std::vector<uint32_t> tapped;
        bool offeredTap = false; // the last word offered held a fresh tap
        int refusedTaps = 0;     // fresh taps offered on a tick the session refused
        size_t most = 0;
    };
    Tapper tappers[2];
    tappers[1].period = 4; // a mash, fifteen taps a second

    rollback_test::MatchOptions options;
    options.link = {150, 30, 0.15};
    options.seed = 31;
    options.predictionMask = 0xF;
    options.offer = [&](int peer) {
        Tapper& t = tappers[peer];
        if (t.offeredTap) t.refusedTaps++;
        uint32_t now = Right;
        // Alternately a plain tap and a tap of B while A is held (the seat then reports both).
        if (t.started && t.ticks < TapTicks && t.ticks % t.period == 0)
            now |= t.ticks / t.period % 2 == 0 ? A : A | B;
        t.ticks += t.started;
        if ((now & ~PressKeeper::Directions) != 0) t.tapped.push_back(now & ~PressKeeper::Directions);
        t.offeredTap = (now & ~PressKeeper::Directions) != 0;
        const uint32_t w = t.keeper.offer(now);
        t.most = std::max(t.most, t.keeper.waiting());
        return w;
    };
    options.taken = [&](int peer) {
        tappers[peer].offeredTap = false;
        tappers[peer].started = true;
        tappers[peer].keeper.taken();
    };
    rollback_test::Match match(options);
    ASSERT_TRUE(match.runUntil(TapTicks + 300)) << "the peers did not play on";

    for (int peer = 0; peer < 2; peer++) {
        const Tapper& t = tappers[peer];
        SCOPED_TRACE(peer);
        EXPECT_GT(t.refusedTaps, 0) << "the link never made the session refuse a tap";
        EXPECT_EQ(t.keeper.waiting(), 0u);
        std::printf("peer %d: %zu taps, %d offered on a refused frame, at most %zu waiting\n", peer,
                    t.tapped.size(), t.refusedTaps, t.most);
        std::vector<uint32_t> out;
        for (const uint32_t word : match.peers[static_cast<size_t>(peer)]->inputAt)
            if ((word & ~PressKeeper::Directions) != 0) out.push_back(word & ~PressKeeper::Directions);
        EXPECT_EQ(out, t.tapped) << t.tapped.size() << " taps, most waiting " << t.most << ", refused "
                                 << t.refusedTaps << ", " << out.size() << " came out";
    }
    EXPECT_TRUE(match.peersAgree(0, 1));
    EXPECT_TRUE(match.closeCleanly());
}
} // namespace
