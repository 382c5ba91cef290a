/*
 * Exercises a STUN message codec end to end: Message::parse takes a received datagram and returns
 * an empty result for anything malformed, and the returned message is then read by attribute type
 * and checked against a key. Writer builds messages by chained calls in attribute order, so
 * written bytes can be parsed back or compared with a known datagram. Keys are either the
 * password's own bytes or longTermKey of user, realm and password. Beside full messages the tests
 * cover the type-field encoding of methods and classes, the binding request with the mapped
 * address taken from its answer, the checks that tell STUN from ChannelData and game datagrams,
 * and ChannelData framing with its padding.
 */
#include "net/stun_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The published STUN test vectors (RFC 5769).
const std::vector<uint8_t> SampleRequest = {
    0x00, 0x01, 0x00, 0x58, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86,
    0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x10, 0x53, 0x54, 0x55, 0x4e, 0x20, 0x74, 0x65, 0x73,
    0x74, 0x20, 0x63, 0x6c, 0x69, 0x65, 0x6e, 0x74, 0x00, 0x24, 0x00, 0x04, 0x6e, 0x00, 0x01, 0xff,
    0x80, 0x29, 0x00, 0x08, 0x93, 0x2f, 0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36, 0x00, 0x06, 0x00, 0x09,
    0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68, 0x36, 0x76, 0x59, 0x20, 0x20, 0x20, 0x00, 0x08, 0x00, 0x14,
    0x9a, 0xea, 0xa7, 0x0c, 0xbf, 0xd8, 0xcb, 0x56, 0x78, 0x1e, 0xf2, 0xb5, 0xb2, 0xd3, 0xf2, 0x49,
    0xc1, 0xb5, 0x71, 0xa2, 0x80, 0x28, 0x00, 0x04, 0xe5, 0x7a, 0x3b, 0xcf};
// Short-term key: these bytes are used as the key exactly as they stand, through bytesOf.
const std::string SamplePassword = "VOgYmcXo6WrTqBz/QlBxDz";

const std::vector<uint8_t> SampleResponse = {
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86,
    0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63,
    0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43,
    0x00, 0x08, 0x00, 0x14, 0x2b, 0x91, 0xf5, 0x99, 0xfd, 0x9e, 0x90, 0xc3, 0x8c, 0x74, 0x89, 0xf9,
    0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b, 0xe7, 0xd7, 0x80, 0x28, 0x00, 0x04, 0xc0, 0x7d, 0x4c, 0x96};

const std::vector<uint8_t> LongTermRequest = {
    0x00, 0x01, 0x00, 0x60, 0x21, 0x12, 0xa4, 0x42, 0x78, 0xad, 0x34, 0x33, 0xc6, 0xad, 0x72, 0xc0, 0x29,
    0xda, 0x41, 0x2e, 0x00, 0x06, 0x00, 0x12, 0xe3, 0x83, 0x9e, 0xe3, 0x83, 0x88, 0xe3, 0x83, 0xaa, 0xe3,
    0x83, 0x83, 0xe3, 0x82, 0xaf, 0xe3, 0x82, 0xb9, 0x00, 0x00, 0x00, 0x15, 0x00, 0x1c, 0x66, 0x2f, 0x2f,
    0x34, 0x39, 0x39, 0x6b, 0x39, 0x35, 0x34, 0x64, 0x36, 0x4f, 0x4c, 0x33, 0x34, 0x6f, 0x4c, 0x39, 0x46,
    0x53, 0x54, 0x76, 0x79, 0x36, 0x34, 0x73, 0x41, 0x00, 0x14, 0x00, 0x0b, 0x65, 0x78, 0x61, 0x6d, 0x70,
    0x6c, 0x65, 0x2e, 0x6f, 0x72, 0x67, 0x00, 0x00, 0x08, 0x00, 0x14, 0xf6, 0x70, 0x24, 0x65, 0x6d, 0xd6,
    0x4a, 0x3e, 0x02, 0xb8, 0xe0, 0x71, 0x2e, 0x85, 0xc9, 0xa2, 0x8c, 0xa8, 0x96, 0x66};
// Written as escaped UTF-8 bytes so the username is compared byte for byte, with no conversion by
// the source encoding.
const std::string LongTermUser = "\xe3\x83\x9e\xe3\x83\x88\xe3\x83\xaa\xe3\x83\x83\xe3\x82\xaf\xe3\x82\xb9";
// The vector's password after SASLprep (soft hyphen dropped, the ordinal and the numeral folded).
const std::string LongTermPassword = "TheMatrIX";

// Turns text into raw key bytes; short-term integrity uses the password's bytes directly as the
// key.
std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(StunMessageTest, PublishedRequestWithShortTermCredentials) {
    auto m = stun::Message::parse(SampleRequest.data(), SampleRequest.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->method(), stun::method::Binding);
    EXPECT_EQ(m->messageClass(), stun::Class::Request);
    const uint8_t id[12] = {0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};
    // The transaction id is the twelve bytes after the two-byte type, the two-byte length and the
    // four-byte magic cookie, bytes 8 to 19 of the datagram.
    EXPECT_EQ(m->transaction(), stun::Transaction::fromBytes(id));
    EXPECT_EQ(m->text(stun::attr::Username), "evtj:h6vY");
    EXPECT_EQ(m->text(stun::attr::Software), "STUN test client");
    EXPECT_TRUE(m->hasFingerprint());
    EXPECT_TRUE(m->checkIntegrity(bytesOf(SamplePassword)));
    // Appending one byte to the password must fail, so the check really compares the MAC rather
    // than just noticing that MESSAGE-INTEGRITY is present.
    EXPECT_FALSE(m->checkIntegrity(bytesOf(SamplePassword + "x")));
    // PRIORITY (0x0024) is ICE's, not ours: reported as a required attribute we do not know.
    EXPECT_EQ(m->unknownRequired(), std::vector<uint16_t>{0x0024});
}

TEST(StunMessageTest, PublishedResponseGivesTheMappedAddress) {
    auto m = stun::Message::parse(SampleResponse.data(), SampleResponse.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->messageClass(), stun::Class::Success);
    EXPECT_TRUE(m->checkIntegrity(bytesOf(SamplePassword)));
    const stun::Address expected{0xC0000201, 32853}; // 192.0.2.1:32853
    EXPECT_EQ(m->xorAddress(stun::attr::XorMappedAddress), expected);
    // mappedAddress parses the datagram on its own, given only the transaction, and must agree
    // with reading XOR-MAPPED-ADDRESS from the parsed message.
    EXPECT_EQ(stun::mappedAddress(SampleResponse.data(), SampleResponse.size(), m->transaction()), expected);
}

TEST(StunMessageTest, LongTermCredentialsMatchThePublishedRequestByteForByte) {
    auto m = stun::Message::parse(LongTermRequest.data(), LongTermRequest.size());
    ASSERT_TRUE(m);
    // The long-term key depends on user, realm and password together; the next check changes only
    // the realm and must fail.
    const auto key = stun::longTermKey(LongTermUser, "example.org", LongTermPassword);
    EXPECT_TRUE(m->checkIntegrity(key));
    EXPECT_FALSE(m->checkIntegrity(stun::longTermKey(LongTermUser, "example.com", LongTermPassword)));

    // Writing the same attributes gives the same bytes, padding and MAC included.
    const auto written = stun::Writer(stun::method::Binding, stun::Class::Request, m->transaction())
                             .add(stun::attr::Username, LongTermUser)
                             .add(stun::attr::Nonce, "f//499k954d6OL34oL9FSTvy64sA")
                             .add(stun::attr::Realm, "example.org")
                             .addIntegrity(key)
                             .bytes();
    EXPECT_EQ(written, LongTermRequest);

    // A changed byte anywhere under the MAC is caught.
    for (size_t at : {size_t{3} /* length */, size_t{9} /* transaction */, size_t{30} /* user */,
                      size_t{60} /* nonce */, size_t{85} /* realm */}) {
        // Each copy flips one low bit at one offset that lies under the MAC.
        auto tampered = LongTermRequest;
        tampered[at] ^= 0x01;
        auto t = stun::Message::parse(tampered.data(), tampered.size());
        // Either the parse refuses the changed bytes, as a changed length can break the framing,
        // or the MAC check fails; both count as caught, hence the t && form.
        EXPECT_FALSE(t && t->checkIntegrity(key)) << "byte " << at;
    }
}

TEST(StunMessageTest, MalformedMessagesAreRefused) {
    // Takes the vector by value, so each case truncates its own copy and the sample stays intact.
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    // XORs a mask into one byte of a copy, leaving the sample untouched.
    auto flip = [](std::vector<uint8_t> v, size_t at, uint8_t mask) {
        v[at] ^= mask;
        return v;
    };
    // A request whose FINGERPRINT is not last.
    auto fingerprintFirst = stun::Writer(stun::method::Binding, stun::Class::Request, {})
                                .addFingerprint()
                                .add(stun::attr::Software, "x")
                                .bytes();
    // Byte 0 with 0x80 sets one of the two top bits that must be zero; byte 5 lies in the magic
    // cookie at bytes 4 to 7; byte 3 is the low byte of the length field, so flipping bit 0 makes
    // it odd; the last byte lies in the FINGERPRINT value.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only, cut", cut(SampleResponse, 19)},
        {"body cut", cut(SampleResponse, SampleResponse.size() - 4)},
        {"top bits set", flip(SampleResponse, 0, 0x80)},
        {"wrong cookie", flip(SampleResponse, 5, 0x01)},
        {"length not a multiple of four", flip(SampleResponse, 3, 0x01)},
        {"length beyond the datagram", flip(SampleResponse, 3, 0x40)},
        {"attribute longer than the message", flip(SampleResponse, 38, 0x10)},
        {"fingerprint wrong", flip(SampleResponse, SampleResponse.size() - 1, 0x01)},
        {"payload changed under the fingerprint", flip(SampleResponse, 30, 0x01)},
        {"fingerprint not last", fingerprintFirst},
    };
    // Every case must come back empty; the fingerprint cases show that FINGERPRINT is checked
    // during the parse, not left for later.
    for (const auto& c : cases)
        EXPECT_FALSE(stun::Message::parse(c.bytes.data(), c.bytes.size())) << c.what;
}

TEST(StunMessageTest, MethodsAndClassesSurviveTheTypeEncoding) {
    // The type field spreads two class bits among twelve method bits: Request adds 0, Indication
    // 0x0010, Success 0x0100, Error 0x0110. For method 0xFFF, bits 0 to 3 stay as 0x000F, bits 4
    // to 6 move up one to 0x00E0, bits 7 to 11 move up two to 0x3E00; with Success that is 0x3FEF.
    const struct {
        uint16_t method;
        stun::Class cls;
        uint16_t type;
    } cases[] = {
        {stun::method::Binding, stun::Class::Request, 0x0001},
        {stun::method::Binding, stun::Class::Success, 0x0101},
        {stun::method::Allocate, stun::Class::Error, 0x0113},
        {stun::method::Refresh, stun::Class::Success, 0x0104},
        {stun::method::Send, stun::Class::Indication, 0x0016},
        {stun::method::Data, stun::Class::Indication, 0x0017},
        {stun::method::CreatePermission, stun::Class::Request, 0x0008},
        {stun::method::ChannelBind, stun::Class::Error, 0x0119},
        {0xFFF, stun::Class::Success, 0x3FEF}, // every method bit around the class bits
    };
    for (const auto& c : cases) {
        // Encoding is checked directly, then decoding through a header written with a random
        // transaction and parsed again.
        EXPECT_EQ(stun::messageType(c.method, c.cls), c.type) << std::hex << c.type;
        const auto bytes = stun::Writer(c.method, c.cls, stun::Transaction::random()).bytes();
        auto m = stun::Message::parse(bytes.data(), bytes.size());
        ASSERT_TRUE(m) << std::hex << c.type;
        EXPECT_EQ(m->method(), c.method);
        EXPECT_EQ(m->messageClass(), c.cls);
    }
}

TEST(StunMessageTest, AttributesReadBackAsWritten) {
    const auto tx = stun::Transaction::random();
    const stun::Address peer{0x7F000001, 50123};
    const auto key = stun::longTermKey("1700000000:member", "skirmora", "secret");
    // REALM is written after MESSAGE-INTEGRITY, outside the MAC, and FINGERPRINT follows it, so
    // the parse must keep the fingerprint and drop the realm.
    const auto bytes = stun::Writer(stun::method::Allocate, stun::Class::Error, tx)
                           .addErrorCode(438, "Stale Nonce")
                           .add(stun::attr::Nonce, "abc") // padded
                           .addXorAddress(stun::attr::XorPeerAddress, peer)
                           .addU32(stun::attr::Lifetime, 600)
                           .addIntegrity(key)
                           .add(stun::attr::Realm, "ignored after the MAC")
                           .addFingerprint()
                           .bytes();
    auto m = stun::Message::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->transaction(), tx);
    ASSERT_TRUE(m->errorCode());
    EXPECT_EQ(m->errorCode()->code, 438);
    EXPECT_EQ(m->errorCode()->reason, "Stale Nonce");
    // Three bytes were padded to four on the wire, yet text returns exactly the three written.
    EXPECT_EQ(m->text(stun::attr::Nonce), "abc");
    EXPECT_EQ(m->xorAddress(stun::attr::XorPeerAddress), peer);
    EXPECT_EQ(m->u32(stun::attr::Lifetime), 600u);
    // has reports false although REALM's bytes are in the datagram: nothing after the MAC but
    // FINGERPRINT is read.
    EXPECT_FALSE(m->has(stun::attr::Realm));
    EXPECT_TRUE(m->hasFingerprint());
    EXPECT_TRUE(m->checkIntegrity(key));
    // Types below 0x8000 are comprehension-required; every one written here is known to the codec,
    // so none is reported.
    EXPECT_TRUE(m->unknownRequired().empty());
}

TEST(StunMessageTest, BindingRequestAndItsAnswer) {
    const auto tx = stun::Transaction::random();
    // Two random transactions must differ; a repeated id would let an answer to an old request
    // match a new one.
    EXPECT_FALSE(tx == stun::Transaction::random());
    const auto request = stun::bindingRequest(tx);
    auto m = stun::Message::parse(request.data(), request.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->method(), stun::method::Binding);
    EXPECT_EQ(m->messageClass(), stun::Class::Request);
    EXPECT_EQ(m->transaction(), tx);
    EXPECT_TRUE(m->hasFingerprint());

    const stun::Address seen{0x0A000007, 40000};
    // One builder whose class, transaction and method vary per case, so mappedAddress is seen to
    // accept only a Binding success for tx.
    auto answer = [&](stun::Class cls, const stun::Transaction& t, uint16_t method = stun::method::Binding) {
        return stun::Writer(method, cls, t).addXorAddress(stun::attr::XorMappedAddress, seen).bytes();
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool found;
    } cases[] = {
        {"success to our transaction", answer(stun::Class::Success, tx), true},
        {"another transaction", answer(stun::Class::Success, stun::Transaction::random()), false},
        {"an error answer", answer(stun::Class::Error, tx), false},
        {"a request", answer(stun::Class::Request, tx), false},
        {"another method", answer(stun::Class::Success, tx, stun::method::Allocate), false},
    };
    for (const auto& c : cases) {
        auto a = stun::mappedAddress(c.bytes.data(), c.bytes.size(), tx);
        EXPECT_EQ(a.has_value(), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(a, seen) << c.what;
        }
    }
}

TEST(StunMessageTest, StunIsToldFromGameDatagramsAndChannelData) {
    std::vector<uint8_t> channel;
    // Five bytes of the sample serve only as a payload; ChannelData starts with the bits 01, where
    // STUN starts with 00.
    ASSERT_TRUE(stun::channelData(0x4001, SampleResponse.data(), 5, &channel));
    std::vector<uint8_t> game(40, 0x00); // zero bits first, but no cookie
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool stun;
        bool channelData;
    } cases[] = {
        {"a STUN response", SampleResponse, true, false},
        {"a binding request", stun::bindingRequest(stun::Transaction::random()), true, false},
        {"ChannelData", channel, false, true},
        {"a game datagram", game, false, false},
        {"too short", std::vector<uint8_t>(SampleResponse.begin(), SampleResponse.begin() + 19), false,
         false},
    };
    // Each datagram may fit at most one framing; the 19-byte cut is shorter than a STUN header, so
    // neither check accepts it.
    for (const auto& c : cases) {
        EXPECT_EQ(stun::looksLikeStun(c.bytes.data(), c.bytes.size()), c.stun) << c.what;
        EXPECT_EQ(stun::looksLikeChannelData(c.bytes.data(), c.bytes.size()), c.channelData) << c.what;
    }
}

TEST(StunMessageTest, ChannelDataFramesAndPadding) {
    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
    std::vector<uint8_t> frame;
    // 0x4ABC lies inside the channel range 0x4000 to 0x4FFF; the two calls at the end try one past
    // each end and must be refused.
    ASSERT_TRUE(stun::channelData(0x4ABC, payload.data(), payload.size(), &frame));
    EXPECT_EQ(frame.size(), 12u); // header, five bytes, three of padding
    // Bytes 0 and 1 hold the channel big-endian and bytes 2 and 3 the payload length, 5, without
    // the padding.
    EXPECT_EQ(frame[0], 0x4A);
    EXPECT_EQ(frame[3], 5);
    for (size_t length : {frame.size(), size_t{9}}) { // padded, and unpadded as UDP allows
        // Length 9 is 4 header bytes plus 5 payload, so the padding may be absent; 8 leaves the
        // payload one byte short and is refused.
        auto read = stun::readChannelData(frame.data(), length);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->channel, 0x4ABC);
        EXPECT_EQ(std::vector<uint8_t>(read->data, read->data + read->length), payload);
    }
    EXPECT_FALSE(stun::readChannelData(frame.data(), 8)) << "payload cut";
    EXPECT_FALSE(stun::channelData(0x3FFF, payload.data(), payload.size(), &frame));
    EXPECT_FALSE(stun::channelData(0x5000, payload.data(), payload.size(), &frame));
}

} // namespace
