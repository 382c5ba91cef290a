// The peer-to-peer session's behaviour on the in-memory network: the handshake and its events,
// the prediction window, silent peers, dropped players, time sync, desync detection, the
// prediction mask and frame delay, and datagrams that do not belong to the session.

#include "net/rollback/protocol.h"
#include "support/session_harness.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace rollback_test {
namespace {
std::vector<GGPOEventCode> codes(const TestPeer& peer) {
    std::vector<GGPOEventCode> out;
    for (const GGPOEvent& e : peer.events)
        out.push_back(e.code);
    return out;
}

const GGPOEvent* firstEvent(const TestPeer& peer, GGPOEventCode code, uint32_t* when = nullptr) {
    for (size_t k = 0; k < peer.events.size(); k++) {
        if (peer.events[k].code != code) continue;
        if (when) *when = peer.eventTimes[k];
        return &peer.events[k];
    }
    return nullptr;
}

TEST(RollbackSession, HandshakeRaisesItsEventsInOrderThenRuns) {
    MatchOptions options;
    options.link.latencyMs = 30;
    Match match(options);
    ASSERT_TRUE(match.runUntil(60));
    for (auto& peer : match.peers) {
        const std::vector<GGPOEventCode> expected = {GGPO_EVENTCODE_CONNECTED_TO_PEER,
                                                     GGPO_EVENTCODE_SYNCHRONIZING_WITH_PEER,
                                                     GGPO_EVENTCODE_SYNCHRONIZING_WITH_PEER,
                                                     GGPO_EVENTCODE_SYNCHRONIZING_WITH_PEER,
                                                     GGPO_EVENTCODE_SYNCHRONIZING_WITH_PEER,
                                                     GGPO_EVENTCODE_SYNCHRONIZED_WITH_PEER,
                                                     GGPO_EVENTCODE_RUNNING};
        std::vector<GGPOEventCode> seen = codes(*peer);
        seen.resize(std::min(seen.size(), expected.size()));
        EXPECT_EQ(seen, expected) << "peer " << peer->index;
        EXPECT_EQ(peer->events[1].u.synchronizing.count, 1);
        EXPECT_EQ(peer->events[4].u.synchronizing.count, 4);
        EXPECT_EQ(peer->events[4].u.synchronizing.total, 5);
        EXPECT_EQ(peer->events[0].u.connected.player, peer->index == 0 ? 2 : 1);
        EXPECT_TRUE(peer->running);
    }
    EXPECT_TRUE(match.agreesWithReference());
}

TEST(RollbackSession, RunsNoMoreThanThePredictionWindowAheadOfASilentPeer) {
    MatchOptions options;
    options.disconnectTimeoutMs = 0; // never give up on it
    Match match(options);
    ASSERT_TRUE(match.runUntil(30));
    match.network.setSilent(match.peers[1]->address, true);
    match.peers[1]->skipInput = true;
    const int32_t before = match.peers[0]->frame;
    match.runFor(2000);
    // Whatever peer 1 had sent is confirmed; beyond it, eight frames of predictions at most.
    EXPECT_LE(match.peers[0]->frame, match.peers[1]->frame + GGPO_MAX_PREDICTION_FRAMES);
    EXPECT_GT(match.peers[0]->stalls, 100);
    EXPECT_GE(match.peers[0]->frame, before);
    EXPECT_TRUE(match.closeCleanly());
}

// Three peers; peer 2 falls silent for `silenceMs`.
struct Silence {
    int silenceMs;
    bool dropped;
};

class SilentPeer : public ::testing::TestWithParam<Silence> {};

TEST_P(SilentPeer, IsInterruptedNearTheNoticeAndDroppedNearTheTimeoutOrResumes) {
    MatchOptions options;
    options.players = 3;
    options.link.latencyMs = 20;
    Match match(options);
    ASSERT_TRUE(match.runUntil(300));
    const uint32_t silentFrom = match.network.now();
    match.network.setSilent(match.peers[2]->address, true);
    match.runFor(static_cast<uint32_t>(GetParam().silenceMs));
    match.network.setSilent(match.peers[2]->address, false);
    match.runFor(2000);

    for (int p : {0, 1}) {
        const TestPeer& peer = *match.peers[p];
        uint32_t interruptedAt = 0, droppedAt = 0;
        const GGPOEvent* interrupted =
            firstEvent(peer, GGPO_EVENTCODE_CONNECTION_INTERRUPTED, &interruptedAt);
        ASSERT_NE(interrupted, nullptr) << "peer " << p;
        EXPECT_EQ(interrupted->u.connection_interrupted.player, 3);
        // The silence starts with the last datagram heard, a frame or so before the cut.
        EXPECT_NEAR(static_cast<double>(interruptedAt - silentFrom), 1000, 80) << "peer " << p;
        const GGPOEvent* dropped = firstEvent(peer, GGPO_EVENTCODE_DISCONNECTED_FROM_PEER, &droppedAt);
        if (GetParam().dropped) {
            ASSERT_NE(dropped, nullptr) << "peer " << p;
            EXPECT_EQ(dropped->u.disconnected.player, 3);
            EXPECT_NEAR(static_cast<double>(droppedAt - silentFrom), 3000, 80) << "peer " << p;
            EXPECT_EQ(countEvents(peer, GGPO_EVENTCODE_CONNECTION_RESUMED), 0);
            EXPECT_EQ(peer.lastDisconnectFlags, 1u << 2) << "peer " << p;
        } else {
            EXPECT_EQ(dropped, nullptr) << "peer " << p;
            EXPECT_EQ(countEvents(peer, GGPO_EVENTCODE_CONNECTION_RESUMED), 1) << "peer " << p;
        }
    }
    if (GetParam().dropped) {
        // The others played on together, with no input from the dropped player.
        EXPECT_GT(match.peers[0]->frame, 300 + 150);
        EXPECT_TRUE(match.peersAgree(0, 1));
    } else {
        EXPECT_TRUE(match.agreesWithReference());
    }
    EXPECT_TRUE(match.closeCleanly());
}

INSTANTIATE_TEST_SUITE_P(Silences, SilentPeer, ::testing::Values(Silence{1500, false}, Silence{4000, true}),
                         [](const ::testing::TestParamInfo<Silence>& info) {
                             return (info.param.dropped ? "DroppedAfter" : "ResumesAfter") +
                                    std::to_string(info.param.silenceMs) + "ms";
                         });

TEST(RollbackSession, ADroppedPlayerIsDroppedFromTheSameFrameByEveryPeer) {
    MatchOptions options;
    options.players = 4;
    options.link.latencyMs = 40;
    options.link.jitterMs = 10;
    Match match(options);
    ASSERT_TRUE(match.runUntil(200));
    TestPeer::current = match.peers[0].get();
    ASSERT_EQ(ggpo_disconnect_player(match.peers[0]->session, 4), GGPO_OK);
    EXPECT_EQ(ggpo_disconnect_player(match.peers[0]->session, 4), GGPO_ERRORCODE_PLAYER_DISCONNECTED);
    match.peers[3]->skipInput = true;
    match.network.setSilent(match.peers[3]->address, true);
    match.runFor(3000);
    for (int p : {0, 1, 2})
        EXPECT_EQ(countEvents(*match.peers[p], GGPO_EVENTCODE_DISCONNECTED_FROM_PEER), 1) << "peer " << p;
    EXPECT_TRUE(match.peersAgree(0, 1));
    EXPECT_TRUE(match.peersAgree(0, 2));
}

TEST(RollbackSession, TimeSyncSlowsThePeerThatIsAhead) {
    MatchOptions options;
    options.link.latencyMs = 10;
    Match match(options);
    ASSERT_TRUE(match.runUntil(300));
    match.peers[1]->nextFrameMs += 120; // a hitch of seven frames leaves peer 0 ahead
    const uint32_t hitch = match.network.now();
    ASSERT_TRUE(match.runUntil(1500));
    bool slowedAfterHitch = false;
    for (auto& peer : match.peers) {
        uint32_t previous = 0;
        for (size_t k = 0; k < peer->events.size(); k++) {
            if (peer->events[k].code != GGPO_EVENTCODE_TIMESYNC) continue;
            const int ahead = peer->events[k].u.timesync.frames_ahead;
            // Only a peer that is not behind is told to wait, never much longer than its lead, and
            // only once the last wait shows in a fresh window of samples (0.8 s).
            EXPECT_GE(peer->eventLeads[k], 0) << "peer " << peer->index << " at " << peer->eventTimes[k];
            EXPECT_LE(ahead, peer->eventLeads[k] + 1) << "peer " << peer->index;
            EXPECT_GE(peer->eventTimes[k] - previous, 800u) << "peer " << peer->index;
            previous = peer->eventTimes[k];
            slowedAfterHitch |= peer->index == 0 && peer->eventTimes[k] > hitch && ahead >= 2;
        }
    }
    EXPECT_TRUE(slowedAfterHitch);
    EXPECT_LE(std::abs(match.peers[0]->frame - match.peers[1]->frame), 2);
    EXPECT_TRUE(match.agreesWithReference());
}

// Over a match the rollbacks are shared, not left to whichever peer runs ahead: with both loops
// at 60 frames a second, and with one machine's loop a little fast (61 against 59), which the
// time sync must keep giving up frames against. The faster loop is the one that gives them up.
TEST(RollbackSession, TimeSyncSharesTheRollbacksBetweenThePeers) {
    const struct {
        int roundTripMs, jitterMs;
        double loss;
        double fastRate;
    } cases[] = {
        {40, 10, 0.02, 60}, {40, 10, 0.02, 61}, {100, 20, 0.05, 60}, {100, 20, 0.05, 61}, {150, 30, 0.15, 61},
    };
    for (const auto& c : cases)
        for (const uint32_t seed : {3u, 8u}) {
            SCOPED_TRACE("rtt " + std::to_string(c.roundTripMs) + " fast loop " + std::to_string(c.fastRate) +
                         " seed " + std::to_string(seed));
            MatchOptions options;
            options.seed = seed;
            options.link.latencyMs = c.roundTripMs / 2;
            options.link.jitterMs = c.jitterMs;
            options.link.loss = c.loss;
            options.frameRates = {c.fastRate, 120 - c.fastRate};
            Match match(options);
            ASSERT_TRUE(match.runUntil(3000));
            const MatchReport report = match.report();
            std::printf("%s\n", report.peerColumns().c_str());
            EXPECT_GT(report.rollbackRatio(), 0);
            EXPECT_LE(report.rollbackRatio(), 1.5);
            // The peer ahead would also roll back further each time.
            const auto [fewest, most] =
                std::minmax(report.peers[0].framesResimulated, report.peers[1].framesResimulated);
            EXPECT_LE(most, fewest * 3 / 2) << "frames re-simulated";
            if (c.fastRate > 60) {
                // About the two frames a second the fast loop gains.
                EXPECT_GT(match.peers[0]->gaveUp, match.peers[1]->gaveUp + 50);
            }
            EXPECT_TRUE(match.agreesWithReference());
        }
}

TEST(RollbackSession, APeerThatGoesItsOwnWayRaisesADesyncOnBothSides) {
    MatchOptions options;
    options.makeGame = [](int peer) {
        auto game = std::make_unique<TestGame>(2);
        if (peer == 1) game->corruptAtFrame = 400;
        return game;
    };
    Match match(options);
    ASSERT_TRUE(match.runUntil(700));
    for (auto& peer : match.peers) {
        const GGPOEvent* desync = firstEvent(*peer, GGPO_EVENTCODE_DESYNC);
        ASSERT_NE(desync, nullptr) << "peer " << peer->index;
        EXPECT_GT(desync->u.desync.frame, 400);
        EXPECT_LE(desync->u.desync.frame, 400 + 31);
        EXPECT_NE(desync->u.desync.local_checksum, desync->u.desync.remote_checksum);
        EXPECT_EQ(desync->u.desync.player, peer->index == 0 ? 2 : 1);
    }
    // Agreeing peers raise nothing.
    Match fine(MatchOptions{});
    ASSERT_TRUE(fine.runUntil(700));
    for (auto& peer : fine.peers)
        EXPECT_EQ(countEvents(*peer, GGPO_EVENTCODE_DESYNC), 0);
}

// The first differing frame is handed to the game's log once per session, as the state this
// peer saved for it, although every later checksum differs too.
TEST(RollbackSession, EachPeerLogsTheStateOfTheFirstDifferingFrameOnce) {
    MatchOptions options;
    options.makeGame = [](int peer) {
        auto game = std::make_unique<TestGame>(2);
        if (peer == 1) game->corruptAtFrame = 400;
        return game;
    };
    Match match(options);
    ASSERT_TRUE(match.runUntil(700));
    for (auto& peer : match.peers) {
        const GGPOEvent* desync = firstEvent(*peer, GGPO_EVENTCODE_DESYNC);
        ASSERT_NE(desync, nullptr) << "peer " << peer->index;
        EXPECT_GT(countEvents(*peer, GGPO_EVENTCODE_DESYNC), 1) << "peer " << peer->index;
        ASSERT_EQ(peer->logged.size(), 1u) << "peer " << peer->index;
        const auto& [name, block] = peer->logged[0];
        EXPECT_EQ(name, "desync-" + std::to_string(desync->u.desync.frame));
        ASSERT_EQ(block.size(), sizeof(TestGame::State));
        TestGame logged(2);
        logged.loadFrom(block.data());
        EXPECT_EQ(logged.state.frame, desync->u.desync.frame) << "peer " << peer->index;
        EXPECT_EQ(logged.checksum(), desync->u.desync.local_checksum) << "peer " << peer->index;
    }
    EXPECT_TRUE(match.closeCleanly());
}

// Peer 1 is cut off and changes its held direction on the next frame it plays: peer 0 plays on
// guessing the old direction until its prediction window is full, and when the input arrives it
// rolls back once, from that frame to where it stood.
TEST(RollbackSession, ALateInputIsOneRollbackAsLongAsThePeerPlayedOnGuessing) {
    MatchOptions options;
    options.startSpreadMs = 0;
    int32_t changeAt = INT32_MAX;
    options.script = [&changeAt](int peer, int32_t frame) {
        return peer == 1 && frame >= changeAt ? 1u : 0u;
    };
    Match match(options);
    ASSERT_TRUE(match.runUntil(90));
    TestPeer& guesser = *match.peers[0];
    GGPONetworkStats stats{};
    TestPeer::current = &guesser;
    ASSERT_EQ(ggpo_get_network_stats(guesser.session, 2, &stats), GGPO_OK);
    EXPECT_EQ(stats.session.rollbacks, 0);
    match.network.setSilent(match.peers[1]->address, true);
    changeAt = match.peers[1]->frame;
    match.runFor(500);
    const int32_t stoodAt = guesser.frame;
    ASSERT_GT(stoodAt, changeAt);
    ASSERT_GT(match.peers[1]->frame, changeAt) << "peer 1 never played the changed input";
    match.network.setSilent(match.peers[1]->address, false);
    ASSERT_TRUE(match.runUntil(stoodAt + 60));
    TestPeer::current = &guesser;
    ASSERT_EQ(ggpo_get_network_stats(guesser.session, 2, &stats), GGPO_OK);
    EXPECT_EQ(stats.session.rollbacks, 1);
    EXPECT_EQ(stats.session.longest_rollback, stoodAt - changeAt);
    EXPECT_EQ(stats.session.rollback_frames, stoodAt - changeAt);
    EXPECT_TRUE(match.agreesWithReference());
    EXPECT_TRUE(match.closeCleanly());
}

// Once everything in flight has arrived, what one side counts as sent to the other is what the
// network carried from it, and what the other counts as received, headers included.
// With a match key, the tag and the count travel too and are counted on both sides.
TEST(RollbackSession, BytesAreCountedEachWayWithTheirHeaders) {
    struct Case {
        const char* name;
        LinkConditions link;
        bool keyed;
    };
    const Case cases[] = {{"clean", {}, false},
                          {"latency 40, jitter, reordering", {40, 10, 0, 0, 0.1}, false},
                          {"keyed", {20, 0, 0, 0, 0}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchOptions options;
        options.link = c.link;
        if (c.keyed) options.matchKey.assign(32, 0x5A);
        Match match(options);
        // Peer 0's first handshake went out before peer 1 was on the network.
        const auto lost = static_cast<long long>(match.network.bytesSent(match.peers[0]->address));
        ASSERT_TRUE(match.runUntil(300));
        match.network.advanceTo(match.network.now() + 200);
        GGPONetworkStats sender{}, receiver{};
        TestPeer::current = match.peers[1].get();
        ASSERT_EQ(ggpo_idle(match.peers[1]->session, 0), GGPO_OK);
        ASSERT_EQ(ggpo_get_network_stats(match.peers[1]->session, 1, &receiver), GGPO_OK);
        TestPeer::current = match.peers[0].get();
        ASSERT_EQ(ggpo_get_network_stats(match.peers[0]->session, 2, &sender), GGPO_OK);
        const auto carried = static_cast<long long>(match.network.bytesSent(match.peers[0]->address));
        EXPECT_GT(carried, 300 * 28);
        EXPECT_EQ(sender.network.bytes_sent, carried);
        EXPECT_EQ(receiver.network.bytes_received, carried - lost);
    }
}

// A transport that refuses to send while told to, and counts what it refused.
struct RefusingTransport {
    GGPOTransport inner{};
    bool refusing = false;
    int refused = 0;

    static int send(void* context, const void* data, int length, unsigned ip, unsigned short port) {
        auto* self = static_cast<RefusingTransport*>(context);
        if (self->refusing) {
            self->refused++;
            return -1;
        }
        return self->inner.send_to(self->inner.context, data, length, ip, port);
    }
    static int receive(void* context, void* buffer, int capacity, unsigned* ip, unsigned short* port) {
        auto* self = static_cast<RefusingTransport*>(context);
        return self->inner.receive_from(self->inner.context, buffer, capacity, ip, port);
    }
    static unsigned now(void* context) {
        auto* self = static_cast<RefusingTransport*>(context);
        return self->inner.now_ms(self->inner.context);
    }
    static void close(void* context) {
        auto* self = static_cast<RefusingTransport*>(context);
        if (self->inner.close) self->inner.close(self->inner.context);
    }
};

TEST(RollbackSession, DatagramsTheTransportRefusedAreCountedAndTheMatchRecovers) {
    MatchOptions options;
    options.link.latencyMs = 20;
    RefusingTransport wrapper; // outlives the sessions, which close it
    Match match(options);
    ASSERT_TRUE(match.runUntil(100));
    TestPeer::current = match.peers[0].get();
    ASSERT_EQ(ggpo_get_transport(match.peers[0]->session, &wrapper.inner), GGPO_OK);
    const GGPOTransport installed{&wrapper, RefusingTransport::send, RefusingTransport::receive,
                                  RefusingTransport::now, RefusingTransport::close};
    ASSERT_EQ(ggpo_set_transport(match.peers[0]->session, &installed), GGPO_OK);
    wrapper.refusing = true;
    match.runFor(400);
    wrapper.refusing = false;
    ASSERT_TRUE(match.runUntil(400));
    GGPONetworkStats stats{};
    TestPeer::current = match.peers[0].get();
    ASSERT_EQ(ggpo_get_network_stats(match.peers[0]->session, 2, &stats), GGPO_OK);
    EXPECT_GT(wrapper.refused, 5);
    EXPECT_EQ(stats.session.datagrams_unsent, wrapper.refused);
    EXPECT_TRUE(match.agreesWithReference());
    EXPECT_TRUE(match.closeCleanly());
}

// Inputs like the game's: directions held, button bits set for the one frame of a press.
uint32_t pressesAndHeldDirections(int peer, int32_t frame) {
    const uint32_t direction = static_cast<uint32_t>((frame / 20 + peer) % 5);
    uint32_t word = direction == 4 ? 0 : 1u << direction;
    if ((frame + peer * 3) % 7 == 0) word |= 1u << 4;
    return word;
}

TEST(RollbackSession, RepeatingOnlyTheDirectionBitsSavesRollbacks) {
    int rollbacks[2] = {};
    for (const uint32_t mask : {0xFFFFFFFFu, 0xFu}) {
        MatchOptions options;
        options.link.latencyMs = 50;
        options.script = pressesAndHeldDirections;
        options.predictionMask = mask;
        Match match(options);
        ASSERT_TRUE(match.runUntil(1200));
        EXPECT_TRUE(match.agreesWithReference()) << std::hex << mask;
        GGPONetworkStats stats{};
        TestPeer::current = match.peers[0].get();
        ASSERT_EQ(ggpo_get_network_stats(match.peers[0]->session, 2, &stats), GGPO_OK);
        rollbacks[mask == 0xFu] = stats.session.rollbacks;
    }
    EXPECT_LT(rollbacks[1], rollbacks[0] * 3 / 4)
        << "full " << rollbacks[0] << ", directions " << rollbacks[1];
}

TEST(RollbackSession, FrameDelayHoldsTheLocalInputBackAndSavesRollbacks) {
    int rollbacks[2] = {};
    for (const int delay : {0, 3}) {
        MatchOptions options;
        options.link.latencyMs = 30;
        options.frameDelay = delay;
        Match match(options);
        ASSERT_TRUE(match.runUntil(900));
        // The reference plays each input `delay` frames after it was given, zeros before.
        EXPECT_TRUE(match.agreesWithReference()) << "delay " << delay;
        for (int f = 0; f < delay; f++)
            EXPECT_EQ(match.peers[0]->inputAt[f], 0u);
        EXPECT_EQ(match.peers[0]->inputAt[delay], match.options.script(0, delay));
        GGPONetworkStats stats{};
        TestPeer::current = match.peers[0].get();
        ggpo_get_network_stats(match.peers[0]->session, 2, &stats);
        rollbacks[delay != 0] = stats.session.rollbacks;
        // Measured between frames: each side reads the network once a frame.
        EXPECT_GE(stats.network.ping, 60);
        EXPECT_LE(stats.network.ping, 60 + 2 * 17);
    }
    EXPECT_LT(rollbacks[1], rollbacks[0] / 2) << "no delay " << rollbacks[0] << ", delay 3 " << rollbacks[1];
}

TEST(RollbackSession, DatagramsFromOutsideTheSessionChangeNothing) {
    MatchOptions options;
    options.link.latencyMs = 20;
    Match match(options);
    ASSERT_TRUE(match.runUntil(100));
    // Well-formed inputs from a stranger's address, and a known peer's address with a stranger's
    // magic, and plain garbage: all claim peer 1 pressed everything from frame 0 on.
    rollback::Message forged;
    forged.kind = rollback::Kind::Input;
    forged.magic = 12345;
    forged.input.startFrame = 0;
    forged.input.count = 40;
    for (int k = 0; k < 40; k++)
        std::fill(forged.input.inputs[k], forged.input.inputs[k] + 4, 0xFF);
    uint8_t bytes[rollback::MaxDatagram];
    const int length = rollback::encode(forged, 2, 4, bytes, sizeof bytes);
    ASSERT_GT(length, 0);
    std::mt19937 random(5);
    for (int n = 0; n < 200; n++) {
        const std::vector<uint8_t> datagram(bytes, bytes + length);
        match.network.inject({0x0A0000FFu, 7000}, match.peers[0]->address, datagram);
        match.network.inject(match.peers[1]->address, match.peers[0]->address, datagram);
        std::vector<uint8_t> noise(random() % 64);
        for (uint8_t& b : noise)
            b = static_cast<uint8_t>(random());
        match.network.inject(match.peers[1]->address, match.peers[0]->address, noise);
        match.runFor(17);
    }
    ASSERT_TRUE(match.runUntil(600));
    EXPECT_TRUE(match.agreesWithReference());
    GGPONetworkStats stats{};
    TestPeer::current = match.peers[0].get();
    ASSERT_EQ(ggpo_get_network_stats(match.peers[0]->session, 2, &stats), GGPO_OK);
    EXPECT_EQ(stats.session.datagrams_dropped, 600);
    EXPECT_TRUE(match.closeCleanly());
}

// A peer that believed an ack of input it never sent would never send that input: the other
// side would wait for it for good. Such a datagram, with the real peer's address and magic, is
// dropped, from one frame too far to far beyond.
TEST(RollbackSession, AnAckOfInputNeverSentIsDroppedAndTheMatchPlaysOn) {
    MatchOptions options;
    options.link.latencyMs = 20;
    Match match(options);
    ASSERT_TRUE(match.runUntil(100));
    TestPeer& receiver = *match.peers[0];
    const std::vector<uint8_t>& genuine = match.network.lastSent(match.peers[1]->address);
    rollback::Message forged;
    ASSERT_TRUE(rollback::decode(genuine.data(), static_cast<int>(genuine.size()), 2, 4, &forged));
    forged.kind = rollback::Kind::Input;
    forged.input = {};
    TestPeer::current = &receiver;
    GGPONetworkStats before{}, after{};
    ASSERT_EQ(ggpo_get_network_stats(receiver.session, 2, &before), GGPO_OK);
    for (const int32_t beyond : {1, 1000}) {
        // The receiver's inputs so far are frames 0 to inputAt.size() - 1: an ack of
        // inputAt.size() says the peer has them all, anything later is impossible.
        forged.input.ackFrame = static_cast<int32_t>(receiver.inputAt.size()) + beyond;
        uint8_t bytes[rollback::MaxDatagram];
        const int length = rollback::encode(forged, 2, 4, bytes, sizeof bytes);
        ASSERT_GT(length, 0);
        match.network.inject(match.peers[1]->address, receiver.address, {bytes, bytes + length});
        // Read now, before the receiver adds another input.
        ASSERT_EQ(ggpo_idle(receiver.session, 0), GGPO_OK);
    }
    ASSERT_EQ(ggpo_get_network_stats(receiver.session, 2, &after), GGPO_OK);
    EXPECT_EQ(after.session.datagrams_dropped - before.session.datagrams_dropped, 2);
    ASSERT_TRUE(match.runUntil(700)) << "the match froze";
    EXPECT_TRUE(match.agreesWithReference());
    EXPECT_TRUE(match.closeCleanly());
}
} // namespace
} // namespace rollback_test
