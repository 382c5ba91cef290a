#pragma once
// The session's datagrams: how each kind is laid out on the wire, and a reader that checks
// every length, count and frame number before anything is believed.
//
// Every datagram starts with the same 8 bytes: 'S' 'R', the protocol version, the kind, and the
// sender's magic number (a random number each session picks at start, so that datagrams of an
// earlier session on the same port are told apart). Fixed-size integers are little-endian; frame
// numbers and inputs travel as LEB128 varints, since they are small and sent sixty times a second.

#include <cstdint>

namespace rollback {

inline constexpr int MaxPlayers = 4;
inline constexpr int MaxInputBytes = 8;
// Inputs one datagram carries at most; a peer that has more unacknowledged sends the oldest.
inline constexpr int MaxInputsPerDatagram = 48;
inline constexpr int MaxDatagram = 512;
// Frames beyond 2^30 are refused: a match at 60 frames per second never gets near.
inline constexpr int32_t MaxFrame = 1 << 30;

enum class Kind : uint8_t {
    SyncRequest = 1,
    SyncReply = 2,
    Input = 3,
    QualityReport = 4,
    KeepAlive = 5,
    // A spectator to the peer that serves it: the next confirmed frame it is missing.
    Watch = 6,
    // The serving peer to a spectator: every player's confirmed input for a run of frames.
    WatchInputs = 7,
};

struct SyncBody {
    uint32_t nonce = 0;
};

// A run of the sender's inputs from `startFrame`, with what the sender knows of the receiver.
struct InputBody {
    int32_t ackFrame = 0;   // the next frame of the receiver's input the sender is missing
    int32_t startFrame = 0; // frame of the first input carried
    int32_t count = 0;
    // Players the sender has dropped, by player index bit, and from which frame each gets no input.
    uint8_t disconnectedMask = 0;
    int32_t disconnectFrame[MaxPlayers] = {};
    uint8_t inputs[MaxInputsPerDatagram][MaxInputBytes] = {};
};

// Sent a few times a second: a clock stamp, the echo of the last stamp received from the
// receiver with how long it was held (so the receiver can measure the round trip without a reply
// of its own), the sender's frame and how far it believes it is ahead, and its latest confirmed
// checksum.
struct QualityBody {
    uint32_t stamp = 0;
    uint32_t echoStamp = 0;
    uint16_t echoHeldMs = 0; // 0xFFFF: no stamp to echo yet
    int32_t frame = 0;
    int8_t advantage = 0;
    int32_t checksumFrame = -1; // -1: none yet
    int32_t checksum = 0;
};

// Frames one WatchInputs datagram carries at most; fewer when their inputs change too often to fit.
inline constexpr int MaxWatchFrames = 240;

// Watch: `ackFrame` only. WatchInputs: the confirmed inputs of every player from `startFrame`,
// frame after frame, each frame's words in player order; `headFrame` is the first frame the
// sender has not confirmed yet, so the spectator knows how far behind it is.
struct WatchBody {
    int32_t ackFrame = 0;
    int32_t startFrame = 0;
    int32_t count = 0;
    int32_t headFrame = 0;
    uint8_t disconnectedMask = 0;
    int32_t disconnectFrame[MaxPlayers] = {};
    uint8_t inputs[MaxWatchFrames * MaxPlayers * MaxInputBytes] = {};
};

struct Message {
    Kind kind = Kind::KeepAlive;
    uint32_t magic = 0;
    SyncBody sync;       // SyncRequest, SyncReply
    InputBody input;     // Input
    QualityBody quality; // QualityReport
    WatchBody watch;     // Watch, WatchInputs
};

// Writes `message` for a session of `players` players with `inputSize`-byte inputs; answers the
// length, or 0 when it does not fit `capacity`.
int encode(const Message& message, int players, int inputSize, uint8_t* out, int capacity);
// Reads a datagram of such a session. False for anything malformed: a wrong mark or version, an
// unknown kind, a length that does not match, counts or frames out of range. *out is then
// unspecified.
bool decode(const uint8_t* data, int length, int players, int inputSize, Message* out);

} // namespace rollback
