// The datagram reader: what the writer writes reads back the same, and anything malformed is
// refused whole.

#include "net/rollback/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rollback {
namespace {
// Builds an Input datagram that needs 4 players (drop bit 3) and spans the encodings: a frame of
// 100000 that takes a multi-byte varint, and 20 inputs in three runs so that repeats can be
// compressed.
Message inputMessage() {
    Message m;
    m.kind = Kind::Input;
    m.magic = 0xA1B2C3D4;
    m.input.ackFrame = 1234;
    m.input.startFrame = 100000;
    m.input.count = 20;
    m.input.disconnectedMask = 0b1000;
    m.input.disconnectFrame[3] = 77;
    for (int k = 0; k < m.input.count; k++) {
        // Frames 0–4 carry 0x1F5, frames 5–11 carry 0x8, and frames 12–19 each carry a distinct
        // word near 0xFFFFFFFF, so only the first of each run is written in full.
        const uint32_t word = k < 5 ? 0x1F5u : (k < 12 ? 0x8u : 0xFFFFFFFFu - k);
        std::memcpy(m.input.inputs[k], &word, 4);
    }
    return m;
}

std::vector<uint8_t> encoded(const Message& m, int players = 4, int inputSize = 4) {
    std::vector<uint8_t> out(MaxDatagram);
    // The buffer is shrunk to the length encode returns, so a message the writer refuses (0) comes
    // back empty, which the watch test checks for.
    out.resize(static_cast<size_t>(encode(m, players, inputSize, out.data(), MaxDatagram)));
    return out;
}

TEST(RollbackProtocol, EveryKindReadsBackAsWritten) {
    const Message input = inputMessage();
    Message back;
    std::vector<uint8_t> bytes = encoded(input);
    // The decoder is given the same player count and input size as the writer; the malformed cases
    // show that a mismatch is refused.
    ASSERT_TRUE(decode(bytes.data(), static_cast<int>(bytes.size()), 4, 4, &back));
    EXPECT_EQ(back.kind, Kind::Input);
    EXPECT_EQ(back.magic, input.magic);
    EXPECT_EQ(back.input.ackFrame, 1234);
    EXPECT_EQ(back.input.startFrame, 100000);
    EXPECT_EQ(back.input.count, 20);
    EXPECT_EQ(back.input.disconnectedMask, 0b1000);
    EXPECT_EQ(back.input.disconnectFrame[3], 77);
    EXPECT_EQ(std::memcmp(back.input.inputs, input.input.inputs, sizeof input.input.inputs[0] * 20), 0);
    // Repeated inputs cost a bit each.
    EXPECT_LT(bytes.size(), 8u + 20u * 4u);

    Message quality;
    quality.kind = Kind::QualityReport;
    quality.magic = 9;
    // The stamp is past the signed 32-bit range and three fields are negative, checking that
    // unsigned and signed fields keep their sign through the varints.
    quality.quality = {4000000000u, 17, 250, 1 << 20, -5, -1, -123456};
    bytes = encoded(quality);
    ASSERT_TRUE(decode(bytes.data(), static_cast<int>(bytes.size()), 4, 4, &back));
    EXPECT_EQ(back.quality.stamp, 4000000000u);
    EXPECT_EQ(back.quality.echoStamp, 17u);
    EXPECT_EQ(back.quality.echoHeldMs, 250);
    EXPECT_EQ(back.quality.frame, 1 << 20);
    EXPECT_EQ(back.quality.advantage, -5);
    EXPECT_EQ(back.quality.checksumFrame, -1);
    EXPECT_EQ(back.quality.checksum, -123456);

    // All three kinds share the sync nonce field, but only the request and reply are checked to
    // carry it back.
    for (const Kind kind : {Kind::SyncRequest, Kind::SyncReply, Kind::KeepAlive}) {
        Message m;
        m.kind = kind;
        m.magic = 5;
        m.sync.nonce = 0xDEADBEEF;
        bytes = encoded(m);
        ASSERT_TRUE(decode(bytes.data(), static_cast<int>(bytes.size()), 4, 4, &back));
        EXPECT_EQ(back.kind, kind);
        if (kind != Kind::KeepAlive) {
            EXPECT_EQ(back.sync.nonce, 0xDEADBEEF);
        }
    }
}

TEST(RollbackProtocol, RefusesMalformedDatagrams) {
    const std::vector<uint8_t> good = encoded(inputMessage());
    Message out;
    // The baseline must decode, so each refused case below fails because of its own edit and
    // nothing else.
    ASSERT_TRUE(decode(good.data(), static_cast<int>(good.size()), 4, 4, &out));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int players = 4;
        int inputSize = 4;
    };
    std::vector<Case> cases;
    const auto edited = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    cases.push_back({"empty", {}});
    // Seven bytes is one short of the 8-byte header: mark "SR", version, kind, then the 4-byte
    // little-endian magic.
    cases.push_back({"header only, cut", std::vector<uint8_t>(good.begin(), good.begin() + 7)});
    cases.push_back({"cut by a byte", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"a byte too many", longer});
    cases.push_back({"wrong mark", edited(0, 'X')});
    cases.push_back({"wrong version", edited(2, 9)});
    cases.push_back({"unknown kind", edited(3, 42)});
    cases.push_back({"kind zero", edited(3, 0)});
    // Input body: ack varint at 8..9, start varint at 10..12, count at 13, mask at 14.
    cases.push_back({"count beyond the most a datagram carries", edited(13, MaxInputsPerDatagram + 1)});
    // Bit 4 names a fifth player in a four-player session.
    cases.push_back({"a disconnected player beyond the session", edited(14, 0b11000)});
    // The unchanged datagram names player 4 as dropped (bit 3), which a two-player session does
    // not have.
    cases.push_back({"...with two players", good, 2});
    cases.push_back({"...with inputs of another size", good, 4, 2});
    // 0x80 0x00 spells zero in two bytes where one would do, and only the shortest form is
    // accepted.
    cases.push_back({"non-minimal varint", {'S', 'R', 1, 3, 1, 0, 0, 0, 0x80, 0x00, 0, 0, 0}});
    // Five varint bytes give 0xFFFFFFFF, which is outside the range a frame number may take.
    cases.push_back(
        {"frame beyond the range", {'S', 'R', 1, 3, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0}});
    // After ack 0, start 0, count 1 and mask 0, the repeat bits mark input 0 as a repeat, but
    // there is no earlier input for it to repeat.
    cases.push_back({"first input marked a repeat", {'S', 'R', 1, 3, 1, 0, 0, 0, 0, 0, 1, 0, 1}});
    // The varint 0x80 0x80 0x04 reads as 4 << 14 = 65536, one more than a 2-byte input can hold.
    cases.push_back(
        {"input wider than its size", {'S', 'R', 1, 3, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0x80, 0x80, 0x04}, 4, 2});
    cases.push_back({"over-long datagram", std::vector<uint8_t>(MaxDatagram + 1, 0)});
    for (const Case& c : cases) {
        Message m;
        EXPECT_FALSE(decode(c.bytes.data(), static_cast<int>(c.bytes.size()), c.players, c.inputSize, &m))
            << c.what;
    }
    // A null buffer with zero length is refused rather than read.
    EXPECT_FALSE(decode(nullptr, 0, 4, 4, &out));
}

// A spectator's run: every player's word per frame, each repeating or changing on its own.
TEST(RollbackProtocol, WatchInputsReadBackAsWrittenAndRefuseWhatNoPeerSends) {
    Message m;
    m.kind = Kind::WatchInputs;
    m.magic = 77;
    m.watch.startFrame = 5000;
    m.watch.count = 100;
    m.watch.headFrame = 5200;
    m.watch.disconnectedMask = 0b100;
    m.watch.disconnectFrame[2] = 5050;
    for (int f = 0; f < m.watch.count; f++)
        for (int p = 0; p < 3; p++) {
            // Player 0 changes only every ten frames (0x10 × f/10), player 1 changes on every
            // frame, and player 2 is always zero, so each player's repeat bits follow a different
            // pattern.
            const uint32_t word = p == 0 ? 0x10u * static_cast<uint32_t>(f / 10) : (p == 1 ? 0xFFFFFFFFu - f : 0u);
            // Watch inputs are laid out frame by frame, each frame holding every player's 4-byte
            // word in turn, at (frame × 3 + player) × 4.
            std::memcpy(m.watch.inputs + (f * 3 + p) * 4, &word, 4);
        }
    std::vector<uint8_t> bytes = encoded(m, 3, 4);
    ASSERT_FALSE(bytes.empty());
    Message back;
    ASSERT_TRUE(decode(bytes.data(), static_cast<int>(bytes.size()), 3, 4, &back));
    EXPECT_EQ(back.kind, Kind::WatchInputs);
    EXPECT_EQ(back.watch.startFrame, 5000);
    EXPECT_EQ(back.watch.count, 100);
    EXPECT_EQ(back.watch.headFrame, 5200);
    EXPECT_EQ(back.watch.disconnectedMask, 0b100);
    EXPECT_EQ(back.watch.disconnectFrame[2], 5050);
    EXPECT_EQ(std::memcmp(back.watch.inputs, m.watch.inputs, 100 * 3 * 4), 0);
    // Words that repeat cost a bit: player 0 changes every ten frames, player 2 never.
    EXPECT_LT(bytes.size(), 8u + 100u * 3u / 8u + 100u * 6u);

    Message ack;
    ack.kind = Kind::Watch;
    ack.magic = 78;
    ack.watch.ackFrame = 123456;
    bytes = encoded(ack, 3, 4);
    ASSERT_TRUE(decode(bytes.data(), static_cast<int>(bytes.size()), 3, 4, &back));
    EXPECT_EQ(back.kind, Kind::Watch);
    EXPECT_EQ(back.watch.ackFrame, 123456);

    // Two players, one frame: start 0, head 1, count 1, no drops, the repeat bits, two words.
    const std::vector<uint8_t> one = {'S', 'R', 1, 7, 1, 0, 0, 0, 0, 1, 1, 0, 0, 5, 9};
    // Byte offsets used below: 8 start, 9 head, 10 count, 11 drop mask, 12 repeat bits, 13 and 14
    // the two words.
    ASSERT_TRUE(decode(one.data(), static_cast<int>(one.size()), 2, 4, &back));
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // A head of 0 is earlier than the frame the run covers, and bit 2 of the repeat byte or of the
    // drop mask names a third word or player that two players do not have.
    const Case cases[] = {
        {"frames beyond the sender's confirmed frame", 9, 0},
        {"more frames than a datagram carries", 10, MaxWatchFrames + 1},
        {"a first word marked a repeat", 12, 0b01},
        {"a repeat bit past the words", 12, 0b100},
        {"a dropped player beyond the session", 11, 0b100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = one;
        b[c.at] = c.value;
        EXPECT_FALSE(decode(b.data(), static_cast<int>(b.size()), 2, 4, &back)) << c.what;
    }
}

TEST(RollbackProtocol, WriterRefusesWhatDoesNotFit) {
    uint8_t small[10];
    // Ten bytes cannot hold the message, and the writer reports this by returning 0 instead of a
    // partial datagram.
    EXPECT_EQ(encode(inputMessage(), 4, 4, small, sizeof small), 0);
}
} // namespace
} // namespace rollback
