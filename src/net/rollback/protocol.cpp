/*
 * Turns session messages into datagrams and back. Each datagram has an 8-byte header (two mark
 * bytes, a version, the kind and the sender's 32-bit magic) followed by a body chosen by kind.
 * Writer appends little-endian fields and 7-bit varints into a fixed buffer. Reader takes them
 * back and turns any overrun into a failed decode. Input runs are packed as a repeat bitmap plus
 * XOR differences, and decode accepts only the one canonical encoding with no trailing bytes.
 */
#include "protocol.h"

#include <cstring>

namespace rollback {
namespace {
constexpr uint8_t Mark0 = 'S';
constexpr uint8_t Mark1 = 'R';
constexpr uint8_t Version = 1;
// Four single bytes plus the 4-byte magic; decode rejects anything shorter before reading.
constexpr int HeaderSize = 8;

// Appends little-endian values; remembers running out of room instead of writing past it.
class Writer {
public:
    Writer(uint8_t* out, int capacity) : out_(out), capacity_(capacity) {}
    void u8(uint8_t v) { bytes(&v, 1); }
    void u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        bytes(b, 2);
    }
    // Seven bits per byte, lowest group first, high bit meaning more follows: 300 is written as
    // 0xAC 0x02.
    void varint(uint64_t v) {
        while (v >= 0x80) {
            u8(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<uint8_t>(v));
    }
    void bytes(const void* data, int n) {
        // A write that does not fit is dropped whole and marks the writer full.
        if (length_ + n > capacity_) {
            full_ = true;
            return;
        }
        std::memcpy(out_ + length_, data, n);
        length_ += n;
    }
    // 0 means the message did not fit; sendWatchInputs reacts by retrying with fewer frames.
    int result() const { return full_ ? 0 : length_; }

private:
    uint8_t* out_;
    int capacity_;
    int length_ = 0;
    bool full_ = false;
};

// Takes little-endian values; any read past the end turns the whole read into a failure.
class Reader {
public:
    Reader(const uint8_t* data, int length) : data_(data), length_(length) {}
    uint8_t u8() {
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint32_t u32() {
        uint8_t b[4] = {};
        bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint16_t u16() {
        uint8_t b[2] = {};
        bytes(b, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    // Minimal encodings only, at most `maxBytes` long: one value, one way to write it.
    uint64_t varint(int maxBytes) {
        uint64_t v = 0;
        for (int i = 0; i < maxBytes; i++) {
            const uint8_t b = u8();
            // Nine bytes already hold 63 bits, so a tenth byte may only be 0 or 1.
            if (bad_ || (i == 9 && b > 1)) { // nothing beyond 64 bits
                bad_ = true;
                return 0;
            }
            v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                // A trailing zero byte, as in 0x80 0x00 for 0, is a longer way to write a shorter
                // value and is refused.
                if (b == 0 && i > 0) bad_ = true;
                return v;
            }
        }
        bad_ = true;
        return 0;
    }
    int32_t frame() {
        const uint64_t v = varint(5);
        // Frames take at most 5 bytes and may not exceed MaxFrame. A failed read answers 0 with
        // the reader marked bad.
        if (v > static_cast<uint64_t>(MaxFrame)) bad_ = true;
        return bad_ ? 0 : static_cast<int32_t>(v);
    }
    void bytes(void* out, int n) {
        // An overrun leaves `out` untouched and moves to the end, so every later read fails too.
        if (n > length_ - at_) {
            bad_ = true;
            at_ = length_;
            return;
        }
        std::memcpy(out, data_ + at_, n);
        at_ += n;
    }
    bool good() const { return !bad_; }
    bool atEnd() const { return at_ == length_; }

private:
    const uint8_t* data_;
    int length_;
    int at_ = 0;
    bool bad_ = false;
};

// Little-endian packing of an input of up to 8 bytes; fromInteger below undoes it.
uint64_t toInteger(const uint8_t* input, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; i++)
        v |= static_cast<uint64_t>(input[i]) << (8 * i);
    return v;
}

void fromInteger(uint64_t v, uint8_t* input, int size) {
    for (int i = 0; i < size; i++)
        input[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Example: inputs 0x05, 0x05, 0x07 give the bitmap 0x02 (bit 1 set) and the differences 5 (5 ^ 0)
// and 2 (7 ^ 5).
void writeInput(Writer& w, const InputBody& body, int players, int inputSize) {
    w.varint(static_cast<uint32_t>(body.ackFrame));
    w.varint(static_cast<uint32_t>(body.startFrame));
    w.u8(static_cast<uint8_t>(body.count));
    w.u8(body.disconnectedMask);
    for (int p = 0; p < players; p++)
        if (body.disconnectedMask & (1u << p)) w.varint(static_cast<uint32_t>(body.disconnectFrame[p]));
    // Inputs mostly repeat from frame to frame: a bit per input says "same as the one before",
    // and only the others are written out.
    uint8_t repeats[(MaxInputsPerDatagram + 7) / 8] = {};
    // The scan starts at 1, so bit 0 is never set; readInput refuses a set bit 0.
    for (int i = 1; i < body.count; i++)
        if (std::memcmp(body.inputs[i], body.inputs[i - 1], inputSize) == 0) repeats[i / 8] |= 1u << (i % 8);
    w.bytes(repeats, (body.count + 7) / 8);
    // A changed input is written as its difference (XOR) from the one before: few bits flip.
    uint64_t previous = 0;
    for (int i = 0; i < body.count; i++) {
        const uint64_t value = toInteger(body.inputs[i], inputSize);
        if (!(repeats[i / 8] & (1u << (i % 8)))) w.varint(value ^ previous);
        previous = value;
    }
}

// Like a player's run, but a frame holds every player's word: each word repeats or differs from the
// same player's word a frame before.
void writeWatchInputs(Writer& w, const WatchBody& body, int players, int inputSize) {
    w.varint(static_cast<uint32_t>(body.startFrame));
    w.varint(static_cast<uint32_t>(body.headFrame));
    w.u8(static_cast<uint8_t>(body.count));
    w.u8(body.disconnectedMask);
    for (int p = 0; p < players; p++)
        if (body.disconnectedMask & (1u << p)) w.varint(static_cast<uint32_t>(body.disconnectFrame[p]));
    // Words go frame by frame, players within a frame, so word i compares with word i - players.
    // With 2 players, word 3 (frame 1, player 1) compares with word 1.
    const int words = body.count * players;
    uint8_t repeats[(MaxWatchFrames * MaxPlayers + 7) / 8] = {};
    for (int i = players; i < words; i++)
        if (std::memcmp(body.inputs + i * inputSize, body.inputs + (i - players) * inputSize, inputSize) == 0)
            repeats[i / 8] |= 1u << (i % 8);
    w.bytes(repeats, (words + 7) / 8);
    for (int i = 0; i < words; i++) {
        if (repeats[i / 8] & (1u << (i % 8))) continue;
        const uint64_t previous = i >= players ? toInteger(body.inputs + (i - players) * inputSize, inputSize) : 0;
        w.varint(toInteger(body.inputs + i * inputSize, inputSize) ^ previous);
    }
}

bool readWatchInputs(Reader& r, WatchBody& body, int players, int inputSize) {
    body.startFrame = r.frame();
    body.headFrame = r.frame();
    body.count = r.u8();
    body.disconnectedMask = r.u8();
    if (!r.good()) return false;
    // The test `startFrame > MaxFrame - count` bounds start + count without overflowing. The run
    // must also end at or before headFrame.
    if (body.count > MaxWatchFrames || body.startFrame > MaxFrame - body.count ||
        body.startFrame + body.count > body.headFrame)
        return false;
    // Mask bits for players who do not exist are refused: with 2 players, 0x04 >> 2 is nonzero.
    if (body.disconnectedMask >> players) return false;
    for (int p = 0; p < players; p++) {
        body.disconnectFrame[p] = 0;
        if (!(body.disconnectedMask & (1u << p))) continue;
        body.disconnectFrame[p] = r.frame();
        if (!r.good()) return false;
    }
    const int words = body.count * players;
    uint8_t repeats[(MaxWatchFrames * MaxPlayers + 7) / 8] = {};
    r.bytes(repeats, (words + 7) / 8);
    if (!r.good()) return false;
    // The first frame's words have nothing to repeat, and bits past the words must be clear.
    for (int i = 0; i < players && i < words; i++)
        if (repeats[i / 8] & (1u << (i % 8))) return false;
    // With 6 words, bits 6 and 7 of byte 0 must be zero.
    if (words % 8 && (repeats[words / 8] >> (words % 8))) return false;
    // The largest value inputSize bytes can hold: 0xFFFF for 2 bytes, so a difference of 0x10000
    // is refused. 8 bytes is handled on its own because a 64-bit shift is undefined.
    const uint64_t limit = inputSize == 8 ? ~0ull : (1ull << (8 * inputSize)) - 1;
    for (int i = 0; i < words; i++) {
        // The previous frame's word is read back from what this loop already decoded, so decoding
        // must go in increasing order.
        const uint64_t previous = i >= players ? toInteger(body.inputs + (i - players) * inputSize, inputSize) : 0;
        uint64_t value = previous;
        if (!(repeats[i / 8] & (1u << (i % 8)))) {
            const uint64_t difference = r.varint(10);
            if (!r.good() || difference > limit) return false;
            value ^= difference;
        }
        fromInteger(value, body.inputs + i * inputSize, inputSize);
    }
    return r.good();
}

bool readInput(Reader& r, InputBody& body, int players, int inputSize) {
    body.ackFrame = r.frame();
    body.startFrame = r.frame();
    body.count = r.u8();
    body.disconnectedMask = r.u8();
    if (!r.good()) return false;
    if (body.count > MaxInputsPerDatagram || body.startFrame > MaxFrame - body.count) return false;
    if (body.disconnectedMask >> players) return false;
    for (int p = 0; p < players; p++) {
        body.disconnectFrame[p] = 0;
        if (!(body.disconnectedMask & (1u << p))) continue;
        body.disconnectFrame[p] = r.frame();
        if (!r.good()) return false;
    }
    uint8_t repeats[(MaxInputsPerDatagram + 7) / 8] = {};
    r.bytes(repeats, (body.count + 7) / 8);
    // With count 0 no bitmap bytes are read and `repeats` stays zero, so an empty run passes.
    if (!r.good() || (repeats[0] & 1u)) return false; // the first input has nothing to repeat
    // Bits past the count must be clear: one datagram, one way to write it.
    if (body.count % 8 && (repeats[body.count / 8] >> (body.count % 8))) return false;
    const uint64_t limit = inputSize == 8 ? ~0ull : (1ull << (8 * inputSize)) - 1;
    uint64_t previous = 0;
    for (int i = 0; i < body.count; i++) {
        if (!(repeats[i / 8] & (1u << (i % 8)))) {
            const uint64_t difference = r.varint(10);
            if (!r.good() || difference > limit) return false;
            // `previous` carries across repeated entries, so each repeat copies the last decoded
            // value.
            previous ^= difference;
        }
        fromInteger(previous, body.inputs[i], inputSize);
    }
    return r.good();
}
} // namespace

// Writes the header, then the body for the kind. The answer is 0 when the whole datagram does not
// fit in `capacity`.
int encode(const Message& message, int players, int inputSize, uint8_t* out, int capacity) {
    Writer w(out, capacity);
    w.u8(Mark0);
    w.u8(Mark1);
    w.u8(Version);
    w.u8(static_cast<uint8_t>(message.kind));
    w.u32(message.magic);
    switch (message.kind) {
    case Kind::SyncRequest:
    case Kind::SyncReply:
        w.u32(message.sync.nonce);
        break;
    case Kind::Input:
        writeInput(w, message.input, players, inputSize);
        break;
    case Kind::QualityReport:
        w.u32(message.quality.stamp);
        w.u32(message.quality.echoStamp);
        w.u16(message.quality.echoHeldMs);
        w.varint(static_cast<uint32_t>(message.quality.frame));
        // A negative advantage survives the trip: -3 goes out as 0xFD and decode casts it back to
        // -3.
        w.u8(static_cast<uint8_t>(message.quality.advantage));
        // Frame 41 is written as 42, and decode subtracts 1 again.
        w.varint(static_cast<uint32_t>(message.quality.checksumFrame + 1)); // -1 (none) travels as 0
        w.i32(message.quality.checksum);
        break;
    case Kind::KeepAlive:
        break;
    case Kind::Watch:
        w.varint(static_cast<uint32_t>(message.watch.ackFrame));
        break;
    case Kind::WatchInputs:
        writeWatchInputs(w, message.watch, players, inputSize);
        break;
    }
    return w.result();
}

bool decode(const uint8_t* data, int length, int players, int inputSize, Message* out) {
    // Both counts size the reads below, so out-of-range ones are refused before any byte is read.
    if (players < 1 || players > MaxPlayers || inputSize < 1 || inputSize > MaxInputBytes) return false;
    if (!data || length < HeaderSize || length > MaxDatagram) return false;
    Reader r(data, length);
    if (r.u8() != Mark0 || r.u8() != Mark1 || r.u8() != Version) return false;
    const uint8_t kind = r.u8();
    out->magic = r.u32();
    switch (kind) {
    case uint8_t(Kind::SyncRequest):
    case uint8_t(Kind::SyncReply):
        out->sync.nonce = r.u32();
        break;
    case uint8_t(Kind::Input):
        if (!readInput(r, out->input, players, inputSize)) return false;
        break;
    case uint8_t(Kind::QualityReport):
        out->quality.stamp = r.u32();
        out->quality.echoStamp = r.u32();
        out->quality.echoHeldMs = r.u16();
        out->quality.frame = r.frame();
        out->quality.advantage = static_cast<int8_t>(r.u8());
        // A failed read gives -1 here, but the final good() check rejects the datagram anyway.
        out->quality.checksumFrame = r.frame() - 1;
        out->quality.checksum = r.i32();
        break;
    case uint8_t(Kind::KeepAlive):
        break;
    case uint8_t(Kind::Watch):
        out->watch.ackFrame = r.frame();
        break;
    case uint8_t(Kind::WatchInputs):
        if (!readWatchInputs(r, out->watch, players, inputSize)) return false;
        break;
    default:
        return false;
    }
    // Fields of *out may be partly filled even when false is returned, so callers may use it only
    // on true.
    out->kind = static_cast<Kind>(kind);
    // Bytes left after the body make the datagram invalid.
    return r.good() && r.atEnd();
}

} // namespace rollback
