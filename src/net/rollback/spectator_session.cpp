/*
 * Runs the watching side of a match. idle drains the transport and keeps only datagrams from the
 * configured host. When a match key is set, it verifies the tag and the counter, decodes
 * WatchInputs messages and appends the frames that continue the received sequence to one flat
 * input buffer. synchronizeInput and advanceFrame step frame_ through that buffer, so the game
 * only ever plays frames already received. Each idle also reports received_ back to the host
 * through ask, and it declares the host lost after disconnectTimeoutMs_ of silence.
 */
#include "spectator_session.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace rollback {
namespace {
// Zero is drawn again because a magic of 0 marks an unknown sender: receive refuses 0 and reads
// hostMagic_ 0 as not yet known.
uint32_t randomNonZero() {
    std::random_device device;
    uint32_t value = 0;
    while (value == 0)
        value = device();
    return value;
}
} // namespace

SpectatorSession::SpectatorSession(const GGPOSessionCallbacks& callbacks, const char* game, int players,
                                   int inputSize, const GGPOTransport& transport, uint32_t hostIp,
                                   uint16_t hostPort)
    : callbacks_(callbacks), game_(game ? game : ""), playerCount_(players), inputSize_(inputSize),
      transport_(transport), hostIp_(hostIp), hostPort_(hostPort), magic_(randomNonZero()) {
    // The silence timer runs from here until the first datagram is accepted.
    startMs_ = now();
}

SpectatorSession::~SpectatorSession() {
    if (transport_.close) transport_.close(transport_.context);
}

void SpectatorSession::raise(GGPOEvent event) {
    if (callbacks_.on_event) callbacks_.on_event(&event);
}

GGPOErrorCode SpectatorSession::synchronizeInput(void* values, int size, int* disconnectFlags) {
    // The buffer must hold one input per player; for example, 2 players with 4-byte inputs need at
    // least 8 bytes.
    if (!values || size < inputSize_ * playerCount_) return GGPO_ERRORCODE_INVALID_REQUEST;
    if (!running_) return GGPO_ERRORCODE_NOT_SYNCHRONIZED;
    // A spectator never predicts, so a frame that has not arrived yet is refused rather than
    // guessed.
    if (frame_ >= received_) return GGPO_ERRORCODE_PREDICTION_THRESHOLD;
    const size_t frameBytes = static_cast<size_t>(playerCount_ * inputSize_);
    // Frames are stored from frame 0 and never trimmed, so frame f starts at byte f * frameBytes.
    // For example, frame 3 of 8-byte frames starts at byte 24.
    std::memcpy(values, inputs_.data() + static_cast<size_t>(frame_) * frameBytes, frameBytes);
    int flags = 0;
    for (int p = 0; p < playerCount_; p++)
        if ((disconnectedMask_ & (1u << p)) && disconnectFrame_[p] <= frame_) flags |= 1 << p;
    if (disconnectFlags) *disconnectFlags = flags;
    return GGPO_OK;
}

GGPOErrorCode SpectatorSession::advanceFrame() {
    // The same bound as synchronizeInput keeps frame_ from ever passing received_.
    if (!running_ || frame_ >= received_) return GGPO_ERRORCODE_NOT_SYNCHRONIZED;
    frame_++;
    return GGPO_OK;
}

GGPOErrorCode SpectatorSession::idle() {
    // The read count is capped, so a steady stream of datagrams cannot keep idle from returning.
    for (int n = 0; n < MaxReadsPerPoll; n++) {
        uint8_t buffer[MaxDatagram + CounterGuard::Bytes + DatagramTag::Bytes + 1];
        uint32_t ip = 0;
        uint16_t port = 0;
        const int length = transport_.receive_from(transport_.context, buffer, sizeof buffer, &ip, &port);
        if (length <= 0) break;
        // Datagrams from any other address or port are counted as dropped and never parsed.
        if (ip != hostIp_ || port != hostPort_) {
            datagramsDropped_++;
            continue;
        }
        receive(buffer, length);
    }
    const uint32_t t = now();
    // Once the host is declared lost, datagrams are still drained but no event or ask follows.
    if (disconnected_) return GGPO_OK;
    const uint32_t silentSince = heardFrom_ ? lastReceivedMs_ : startMs_;
    // The subtraction is unsigned, so it still gives the elapsed time across a clock wrap. For
    // example, with start 1000 and a timeout of 5000, silence until 6000 disconnects. A timeout of
    // 0 turns the check off.
    if (disconnectTimeoutMs_ > 0 && t - silentSince >= static_cast<uint32_t>(disconnectTimeoutMs_)) {
        disconnected_ = true;
        GGPOEvent event{};
        event.code = GGPO_EVENTCODE_DISCONNECTED_FROM_PEER;
        event.u.disconnected.player = 1;
        raise(event);
        return GGPO_OK;
    }
    // New frames are acknowledged at once, so the peer keeps sending; otherwise a reminder now
    // and then tells it this spectator is still there.
    if (!askedOnce_ || ackSent_ != received_ || t - lastAskMs_ >= AskMs) ask(t);
    return GGPO_OK;
}

void SpectatorSession::ask(uint32_t t) {
    Message message;
    message.kind = Kind::Watch;
    message.magic = magic_;
    // The acknowledgment names the first frame this spectator lacks, so the host sends from there.
    message.watch.ackFrame = received_;
    uint8_t buffer[64];
    // Encoding is given 32 of the 64 bytes, which leaves room behind the message for the counter
    // and the tag.
    int length = encode(message, playerCount_, inputSize_, buffer, 32);
    if (length <= 0) return;
    if (tag_.active()) {
        // Each signed ask carries a new counter, starting at 1, so a replayed copy can be told
        // apart.
        CounterGuard::write(++sentCounter_, buffer + length);
        length += CounterGuard::Bytes;
        length = tag_.sign(buffer, length, sizeof buffer, DatagramTag::Spectator, DatagramTag::WatchedPeer);
        if (length <= 0) return;
    }
    // These are recorded even when the send fails. A failed ask is then repeated only after AskMs,
    // or sooner if new frames arrive.
    askedOnce_ = true;
    lastAskMs_ = t;
    ackSent_ = received_;
    // A partial send counts as unsent. The byte total adds 28 bytes per datagram for the IP and
    // UDP headers.
    if (transport_.send_to(transport_.context, buffer, length, hostIp_, hostPort_) == length)
        bytesSent_ += static_cast<uint64_t>(length + UdpIpHeaderBytes);
    else
        datagramsUnsent_++;
}

void SpectatorSession::receive(const uint8_t* data, int length) {
    const int wireLength = length;
    uint32_t counter = 0;
    if (tag_.active()) {
        // The result is the length without the tag; anything shorter than a counter means the tag
        // did not check out.
        length = tag_.verify(data, length, DatagramTag::WatchedPeer, DatagramTag::Spectator);
        if (length < CounterGuard::Bytes) {
            datagramsForged_++;
            return;
        }
        length -= CounterGuard::Bytes;
        counter = CounterGuard::read(data + length);
        // Freshness is checked now, but the counter is marked only after the message is accepted,
        // so a datagram dropped for its content does not use up its counter.
        if (!counters_.fresh(counter)) {
            datagramsDropped_++;
            return;
        }
    }
    Message message;
    if (!decode(data, length, playerCount_, inputSize_, &message) || message.kind != Kind::WatchInputs ||
        message.magic == 0 || message.magic == magic_ || (hostMagic_ != 0 && message.magic != hostMagic_)) {
        datagramsDropped_++;
        return;
    }
    if (tag_.active()) counters_.mark(counter);
    hostMagic_ = message.magic;
    // Counts the bytes as they arrived, tag and counter included.
    bytesReceived_ += static_cast<uint64_t>(wireLength + UdpIpHeaderBytes);
    lastReceivedMs_ = now();
    if (!heardFrom_) {
        heardFrom_ = true;
        GGPOEvent event{};
        event.code = GGPO_EVENTCODE_CONNECTED_TO_PEER;
        event.u.connected.player = 1;
        raise(event);
    }
    onInputs(message.watch);
}

void SpectatorSession::onInputs(const WatchBody& body) {
    // The peer's confirmed frame and its drops only ever move one way.
    head_ = std::max(head_, body.headFrame);
    for (int p = 0; p < playerCount_; p++) {
        if (!(body.disconnectedMask & (1u << p))) continue;
        // A player's disconnect bit, once set, never clears, and the earliest disconnect frame
        // reported is kept.
        if (!(disconnectedMask_ & (1u << p)) || body.disconnectFrame[p] < disconnectFrame_[p])
            disconnectFrame_[p] = body.disconnectFrame[p];
        disconnectedMask_ |= static_cast<uint8_t>(1u << p);
    }
    // Frames in order only: a gap waits for the peer to go back to our ack.
    if (body.startFrame <= received_ && body.startFrame + body.count > received_) {
        const size_t frameBytes = static_cast<size_t>(playerCount_ * inputSize_);
        const int32_t skip = received_ - body.startFrame;
        const int32_t fresh = body.count - skip;
        inputs_.insert(inputs_.end(), body.inputs + static_cast<size_t>(skip) * frameBytes,
                       body.inputs + static_cast<size_t>(body.count) * frameBytes);
        received_ += fresh;
    }
    // This runs once, at the first frame received: begin_game is called, then the RUNNING event is
    // raised.
    if (!running_ && received_ > 0) {
        running_ = true;
        if (callbacks_.begin_game) callbacks_.begin_game(game_.c_str());
        GGPOEvent event{};
        event.code = GGPO_EVENTCODE_RUNNING;
        raise(event);
    }
}

GGPOErrorCode SpectatorSession::setDisconnectTimeout(int ms) {
    // 0 is allowed and turns the silence timeout off.
    if (ms < 0) return GGPO_ERRORCODE_INVALID_REQUEST;
    disconnectTimeoutMs_ = ms;
    return GGPO_OK;
}

GGPOErrorCode SpectatorSession::getNetworkStats(GGPOPlayerHandle, GGPONetworkStats* stats) {
    if (!stats) return GGPO_ERRORCODE_INVALID_REQUEST;
    *stats = GGPONetworkStats{};
    stats->network.recv_queue_len = received_ - frame_;
    stats->network.bytes_sent = static_cast<long long>(bytesSent_);
    stats->network.bytes_received = static_cast<long long>(bytesReceived_);
    // head_ can be ahead of received_ while frames are still on their way, so the lag counts from
    // the larger of the two.
    stats->timesync.local_frames_behind = std::max(head_, received_) - frame_;
    stats->session.datagrams_dropped = datagramsDropped_;
    stats->session.datagrams_forged = datagramsForged_;
    stats->session.datagrams_unsent = datagramsUnsent_;
    return GGPO_OK;
}

GGPOErrorCode SpectatorSession::setMatchKey(const void* key, int length) {
    // The key can change only before any ask has gone out; the tag itself decides which key
    // lengths it accepts.
    if (askedOnce_) return GGPO_ERRORCODE_INVALID_REQUEST;
    if (length < 0 || !tag_.setKey(static_cast<const uint8_t*>(key), static_cast<size_t>(length)))
        return GGPO_ERRORCODE_INVALID_REQUEST;
    return GGPO_OK;
}

GGPOErrorCode SpectatorSession::getTransport(GGPOTransport* transport) {
    if (!transport) return GGPO_ERRORCODE_INVALID_REQUEST;
    *transport = transport_;
    return GGPO_OK;
}

GGPOErrorCode SpectatorSession::setTransport(const GGPOTransport& transport) {
    if (!transport.send_to || !transport.receive_from || !transport.now_ms)
        return GGPO_ERRORCODE_INVALID_REQUEST;
    // The destructor closes whichever transport is held at that time.
    transport_ = transport;
    return GGPO_OK;
}

} // namespace rollback
