// The match key: every datagram carries a tag of its bytes, and an eavesdropper who knows the
// peers' addresses and sniffed their session numbers still cannot make a session believe
// anything. Each attack is first shown to work on a session without a key.

#include "net/rollback/datagram_tag.h"
#include "net/rollback/protocol.h"
#include "support/session_harness.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>

namespace rollback_test {
namespace {
std::vector<uint8_t> keyOf(uint8_t seed) {
    std::vector<uint8_t> key(32);
    std::iota(key.begin(), key.end(), seed);
    return key;
}

uint32_t magicOf(const std::vector<uint8_t>& datagram) {
    return uint32_t(datagram[4]) | uint32_t(datagram[5]) << 8 | uint32_t(datagram[6]) << 16 |
           uint32_t(datagram[7]) << 24;
}

// What an eavesdropper on the path learns: the latest datagram each way between peers 0 and 1.
struct Sniffer {
    std::vector<uint8_t> toZero;
    std::vector<uint8_t> toOne;
    void attach(Match& match) {
        const VirtualNetwork::Address zero = match.peers[0]->address;
        const VirtualNetwork::Address one = match.peers[1]->address;
        match.network.tap = [this, zero, one](VirtualNetwork::Address from, VirtualNetwork::Address to,
                                              const std::vector<uint8_t>& data) {
            if (from == one && to == zero) toZero = data;
            if (from == zero && to == one) toOne = data;
        };
    }
};

std::vector<uint8_t> encoded(const rollback::Message& message, int players) {
    uint8_t bytes[rollback::MaxDatagram];
    const int length = rollback::encode(message, players, 4, bytes, sizeof bytes);
    EXPECT_GT(length, 0);
    return std::vector<uint8_t>(bytes, bytes + std::max(length, 0));
}

// With a tag's worth of bytes that are not the tag, so that a keyed session reads the datagram's
// length right and only the tag is wrong.
std::vector<uint8_t> withGuessedTag(std::vector<uint8_t> datagram, std::mt19937& random) {
    for (int i = 0; i < rollback::DatagramTag::Bytes; i++)
        datagram.push_back(static_cast<uint8_t>(random()));
    return datagram;
}

int forgedCount(Match& match, int peer) {
    GGPONetworkStats stats{};
    TestPeer::current = match.peers[peer].get();
    const GGPOPlayerHandle other = peer == 0 ? 2 : 1;
    EXPECT_EQ(ggpo_get_network_stats(match.peers[peer]->session, other, &stats), GGPO_OK);
    return stats.session.datagrams_forged;
}

int disconnects(const Match& match) {
    int total = 0;
    for (const auto& peer : match.peers)
        total += countEvents(*peer, GGPO_EVENTCODE_DISCONNECTED_FROM_PEER);
    return total;
}

TEST(DatagramTag, BindsTheBytesTheKeyAndBothEnds) {
    rollback::DatagramTag tag;
    uint8_t data[64] = "SR\x01\x05magic";
    EXPECT_EQ(tag.sign(data, 9, sizeof data, 0, 1), 9) << "no key, no tag";
    EXPECT_EQ(tag.verify(data, 9, 0, 1), 9);
    const std::vector<uint8_t> key = keyOf(1);
    EXPECT_FALSE(tag.setKey(key.data(), rollback::DatagramTag::MinKeyBytes - 1));
    EXPECT_FALSE(tag.setKey(key.data(), rollback::DatagramTag::MaxKeyBytes + 1));
    EXPECT_FALSE(tag.active());
    ASSERT_TRUE(tag.setKey(key.data(), key.size()));
    const int length = tag.sign(data, 9, sizeof data, 0, 1);
    ASSERT_EQ(length, 9 + rollback::DatagramTag::Bytes);
    EXPECT_EQ(tag.verify(data, length, 0, 1), 9);
    EXPECT_EQ(tag.verify(data, length, 1, 0), -1) << "reflected to its sender";
    EXPECT_EQ(tag.verify(data, length, 2, 1), -1) << "replayed as another player's";
    EXPECT_EQ(tag.verify(data, length - 1, 0, 1), -1) << "cut short";
    EXPECT_EQ(tag.verify(data, rollback::DatagramTag::Bytes - 1, 0, 1), -1) << "shorter than a tag";
    for (int i = 0; i < length; i++) {
        data[i] ^= 0x10;
        EXPECT_EQ(tag.verify(data, length, 0, 1), -1) << "byte " << i << " flipped";
        data[i] ^= 0x10;
    }
    rollback::DatagramTag other;
    const std::vector<uint8_t> otherKey = keyOf(2);
    ASSERT_TRUE(other.setKey(otherKey.data(), otherKey.size()));
    EXPECT_EQ(other.verify(data, length, 0, 1), -1) << "another room's key";
    EXPECT_EQ(tag.sign(data, 60, sizeof data, 0, 1), 0) << "no room for the tag";
}

// The two datagrams that ended a real match for both players, with what a sniffer learnt: each
// side is told the other has dropped it. Then inputs for the frames each side waits for.
TEST(RollbackMatchKey, ForgedDatagramsWithAPeersAddressAndMagicChangeNothing) {
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "with a key" : "without a key");
        MatchOptions options;
        options.link.latencyMs = 20;
        if (keyed) options.matchKey = keyOf(7);
        Match match(options);
        Sniffer sniffer;
        sniffer.attach(match);
        ASSERT_TRUE(match.runUntil(200));
        ASSERT_FALSE(sniffer.toZero.empty());
        ASSERT_FALSE(sniffer.toOne.empty());
        std::mt19937 random(3);
        int injected = 0;
        const auto inject = [&](int to, std::vector<uint8_t> datagram) {
            const int from = 1 - to;
            if (keyed) datagram = withGuessedTag(std::move(datagram), random);
            match.network.inject(match.peers[from]->address, match.peers[to]->address, std::move(datagram));
            injected++;
        };
        for (int to : {0, 1}) {
            rollback::Message dropYou;
            dropYou.kind = rollback::Kind::Input;
            dropYou.magic = magicOf(to == 0 ? sniffer.toZero : sniffer.toOne);
            dropYou.input.disconnectedMask = static_cast<uint8_t>(1u << to);
            inject(to, encoded(dropYou, 2));
        }
        if (keyed) {
            // The peer's own last datagram with one byte of its body changed keeps its real tag.
            std::vector<uint8_t> altered = sniffer.toZero;
            altered[8] ^= 1;
            match.network.inject(match.peers[1]->address, match.peers[0]->address, altered);
            injected++;
        }
        match.runFor(500);
        if (!keyed) {
            EXPECT_EQ(disconnects(match), 2) << "the forgery works on a session without a key";
            continue;
        }
        // Inputs for every frame either side may be waiting for, all buttons pressed.
        for (int n = 0; n < 30; n++) {
            for (int to : {0, 1}) {
                rollback::Message input;
                input.kind = rollback::Kind::Input;
                input.magic = magicOf(to == 0 ? sniffer.toZero : sniffer.toOne);
                input.input.startFrame = std::max(0, match.peers[to]->frame - 4);
                input.input.count = 12;
                for (int k = 0; k < input.input.count; k++)
                    std::fill_n(input.input.inputs[k], 4, uint8_t(0xFF));
                inject(to, encoded(input, 2));
            }
            match.runFor(17);
        }
        ASSERT_TRUE(match.runUntil(900));
        EXPECT_EQ(disconnects(match), 0);
        for (const auto& peer : match.peers)
            EXPECT_EQ(countEvents(*peer, GGPO_EVENTCODE_DESYNC), 0) << "peer " << peer->index;
        EXPECT_TRUE(match.agreesWithReference());
        EXPECT_EQ(forgedCount(match, 0) + forgedCount(match, 1), injected);
        EXPECT_TRUE(match.closeCleanly());
    }
}

// An eavesdropper who records a second of the peer's real datagrams, handshake included, and
// sends them again later and out of order: every one is refused unread, and the match goes on as
// if nothing had come. Datagrams that overtake each other on the way are still taken.
TEST(RollbackMatchKey, RecordedDatagramsSentAgainAreRefused) {
    MatchOptions options;
    options.link.latencyMs = 20;
    options.link.jitterMs = 15;
    options.link.reorder = 0.2;
    options.matchKey = keyOf(11);
    Match match(options);
    std::vector<std::vector<uint8_t>> recorded;
    match.network.tap = [&](VirtualNetwork::Address from, VirtualNetwork::Address to,
                            const std::vector<uint8_t>& data) {
        if (from == match.peers[1]->address && to == match.peers[0]->address && match.network.now() < 1500)
            recorded.push_back(data);
    };
    ASSERT_TRUE(match.runUntil(200));
    match.network.tap = nullptr;
    ASSERT_GT(recorded.size(), 60u);
    const auto dropped = [&] {
        GGPONetworkStats stats{};
        TestPeer::current = match.peers[0].get();
        EXPECT_EQ(ggpo_get_network_stats(match.peers[0]->session, 2, &stats), GGPO_OK);
        return stats.session.datagrams_dropped;
    };
    const int before = dropped();
    EXPECT_EQ(before, 0) << "reordered datagrams are not taken for recordings";
    std::mt19937 random(8);
    std::shuffle(recorded.begin(), recorded.end(), random);
    for (const std::vector<uint8_t>& datagram : recorded) {
        match.network.inject(match.peers[1]->address, match.peers[0]->address, datagram);
        match.runFor(5);
    }
    ASSERT_TRUE(match.runUntil(600));
    EXPECT_EQ(dropped() - before, static_cast<int>(recorded.size()));
    EXPECT_EQ(forgedCount(match, 0), 0);
    EXPECT_EQ(disconnects(match), 0);
    EXPECT_TRUE(match.agreesWithReference());
    EXPECT_TRUE(match.closeCleanly());
}

// Handshake datagrams with a made-up session number, sent from the second peer's address before
// its own arrive: without a key the first peer learns the wrong number, never synchronises with
// the real peer and drops it once it has been silent for the time-out.
TEST(RollbackMatchKey, TheSessionNumberIsLearntOnlyFromAuthenticatedDatagrams) {
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "with a key" : "without a key");
        MatchOptions options;
        options.link.latencyMs = 30;
        options.startSpreadMs = 0;
        if (keyed) options.matchKey = keyOf(9);
        Match match(options);
        std::mt19937 random(4);
        for (int n = 0; n < 3; n++) {
            rollback::Message hello;
            hello.kind = rollback::Kind::SyncRequest;
            hello.magic = 0xBADC0DEu;
            hello.sync.nonce = 1;
            std::vector<uint8_t> datagram = encoded(hello, 2);
            if (keyed) datagram = withGuessedTag(std::move(datagram), random);
            match.network.inject(match.peers[1]->address, match.peers[0]->address, datagram);
        }
        match.runFor(4000);
        if (!keyed) {
            EXPECT_EQ(countEvents(*match.peers[0], GGPO_EVENTCODE_SYNCHRONIZED_WITH_PEER), 0)
                << "the forgery works on a session without a key";
            EXPECT_GT(disconnects(match), 0);
            continue;
        }
        for (const auto& peer : match.peers)
            EXPECT_EQ(countEvents(*peer, GGPO_EVENTCODE_SYNCHRONIZED_WITH_PEER), 1) << "peer " << peer->index;
        EXPECT_EQ(disconnects(match), 0);
        ASSERT_TRUE(match.runUntil(300));
        EXPECT_TRUE(match.agreesWithReference());
        EXPECT_EQ(forgedCount(match, 0), 3);
        EXPECT_TRUE(match.closeCleanly());
    }
}

// The checks before a match send their datagrams on the match port with the room's key, and the
// faster peer's session may already listen there. Such a datagram must not authenticate in the
// session; and one that does but is no message (its last bytes read as a huge count) must not
// move the replay window, or every later datagram of the peer looks replayed and the match is lost.
TEST(RollbackMatchKey, AnAuthenticDatagramThatIsNoMessageMovesNothing) {
    MatchOptions options;
    options.link.latencyMs = 20;
    options.matchKey = keyOf(12);
    Match match(options);
    ASSERT_TRUE(match.runUntil(120));
    const auto tagged = [&](rollback::DatagramTag::Use use) {
        rollback::DatagramTag tag;
        EXPECT_TRUE(tag.setKey(options.matchKey.data(), options.matchKey.size(), use));
        const std::string text = "SKFP000000000000002a1"; // a data check's answer
        std::vector<uint8_t> datagram(text.begin(), text.end());
        datagram.resize(text.size() + rollback::DatagramTag::Bytes);
        const int length =
            tag.sign(datagram.data(), static_cast<int>(text.size()), static_cast<int>(datagram.size()), 1, 0);
        EXPECT_EQ(length, static_cast<int>(datagram.size()));
        return datagram;
    };
    for (const auto use : {rollback::DatagramTag::Use::Check, rollback::DatagramTag::Use::Session}) {
        match.network.inject(match.peers[1]->address, match.peers[0]->address, tagged(use));
        match.runFor(5);
    }
    ASSERT_TRUE(match.runUntil(600));
    EXPECT_EQ(disconnects(match), 0);
    EXPECT_EQ(forgedCount(match, 0), 1) << "the check's datagram";
    EXPECT_TRUE(match.agreesWithReference());
    EXPECT_TRUE(match.closeCleanly());
}

// Peers must hold the same key: a peer with another room's key, or with none, is never heard.
TEST(RollbackMatchKey, PeersWithDifferentKeysNeverSynchronise) {
    struct Case {
        const char* name;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
    };
    for (const Case& c : {Case{"other key", keyOf(1), keyOf(2)}, Case{"no key on one side", keyOf(1), {}}}) {
        SCOPED_TRACE(c.name);
        MatchOptions options;
        options.keyFor = [&c](int peer) { return peer == 0 ? c.first : c.second; };
        Match match(options);
        match.runFor(2000);
        for (const auto& peer : match.peers)
            EXPECT_FALSE(peer->running) << "peer " << peer->index;
        EXPECT_GT(forgedCount(match, 0), 0);
        for (const auto& peer : match.peers)
            EXPECT_EQ(countEvents(*peer, GGPO_EVENTCODE_CONNECTED_TO_PEER), 0) << "peer " << peer->index;
    }
}

// Remote players added before the local one: the handshake waits for the local number the tag
// needs, and four peers with one key play as four without.
TEST(RollbackMatchKey, FourKeyedPeersPlayWhateverOrderTheyAddPlayersIn) {
    MatchOptions options;
    options.players = 4;
    options.link.latencyMs = 25;
    options.link.jitterMs = 10;
    options.link.loss = 0.05;
    options.matchKey = keyOf(5);
    Match match(options);
    ASSERT_TRUE(match.runUntil(600));
    EXPECT_TRUE(match.agreesWithReference());
    for (int p = 0; p < 4; p++)
        EXPECT_EQ(forgedCount(match, p), 0) << "peer " << p;
    EXPECT_TRUE(match.closeCleanly());
}

TEST(RollbackMatchKey, TheKeyIsSetBeforeAnyPlayerAndOnlyOnPeerToPeerSessions) {
    GGPOSessionCallbacks cb = TestPeer::callbacks();
    VirtualNetwork network(1);
    const GGPOTransport transport = network.attach({0x0A000001u, 7000});
    GGPOSession* session = nullptr;
    ASSERT_EQ(ggpo_start_session_with_transport(&session, &cb, "t", 2, 4, &transport), GGPO_OK);
    const std::vector<uint8_t> key = keyOf(3);
    EXPECT_EQ(ggpo_set_match_key(nullptr, key.data(), 32), GGPO_ERRORCODE_INVALID_SESSION);
    EXPECT_EQ(ggpo_set_match_key(session, nullptr, 32), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_set_match_key(session, key.data(), GGPO_MATCH_KEY_MIN_BYTES - 1),
              GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_set_match_key(session, key.data(), GGPO_MATCH_KEY_MAX_BYTES + 1),
              GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_set_match_key(session, key.data(), 32), GGPO_OK);
    GGPOPlayer player{};
    player.size = sizeof player;
    player.type = GGPO_PLAYERTYPE_LOCAL;
    player.player_num = 1;
    GGPOPlayerHandle handle;
    ASSERT_EQ(ggpo_add_player(session, &player, &handle), GGPO_OK);
    EXPECT_EQ(ggpo_set_match_key(session, key.data(), 32), GGPO_ERRORCODE_INVALID_REQUEST);
    EXPECT_EQ(ggpo_close_session(session), GGPO_OK);

    GGPOSession* synctest = nullptr;
    ASSERT_EQ(ggpo_start_synctest(&synctest, &cb, "t", 2, 4, 1), GGPO_OK);
    EXPECT_EQ(ggpo_set_match_key(synctest, key.data(), 32), GGPO_ERRORCODE_UNSUPPORTED);
    EXPECT_EQ(ggpo_close_session(synctest), GGPO_OK);
}
} // namespace
} // namespace rollback_test

namespace rollback_test {
namespace {
// Mid-match a router maps peer 1 anew: its datagrams come from another port, and what is sent to
// the old one is lost. With a key the tag proves who it is and the match goes on there; without
// one it is a stranger, and the peers drop each other. A recording of peer 1's datagrams sent
// from yet another address never leads peer 0's answers away.
TEST(RollbackMatchKey, APeerMappedAnewIsFollowedOnlyWhenItsTagProvesIt) {
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "keyed" : "without a key");
        MatchOptions options;
        options.link.latencyMs = 20;
        if (keyed) options.matchKey = keyOf(9);
        Match match(options);
        ASSERT_TRUE(match.runUntil(120));
        const VirtualNetwork::Address one = match.peers[1]->address;
        const VirtualNetwork::Address remapped{one.first, static_cast<uint16_t>(one.second + 1000)};
        match.network.rebind(one, remapped);
        if (keyed) {
            ASSERT_TRUE(match.runUntil(600));
            EXPECT_TRUE(match.agreesWithReference());
            EXPECT_EQ(disconnects(match), 0);
            EXPECT_EQ(forgedCount(match, 0), 0);
        } else {
            match.runFor(5000);
            EXPECT_GT(disconnects(match), 0);
        }
    }
    MatchOptions options;
    options.matchKey = keyOf(9);
    Match match(options);
    Sniffer sniffer;
    sniffer.attach(match);
    ASSERT_TRUE(match.runUntil(120));
    const VirtualNetwork::Address thief{0x0A000063, 4000};
    const GGPOTransport thiefEnd = match.network.attach(thief);
    for (int i = 0; i < 20; i++)
        match.network.inject(thief, match.peers[0]->address, sniffer.toZero);
    ASSERT_TRUE(match.runUntil(400));
    EXPECT_TRUE(match.agreesWithReference());
    uint8_t buffer[rollback::MaxDatagram + 64];
    unsigned int ip = 0;
    unsigned short port = 0;
    EXPECT_EQ(thiefEnd.receive_from(thiefEnd.context, buffer, sizeof buffer, &ip, &port), 0)
        << "nothing was sent to the thief";
    EXPECT_EQ(disconnects(match), 0);
}
} // namespace
} // namespace rollback_test
