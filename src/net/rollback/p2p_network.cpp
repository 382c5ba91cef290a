// The session's side of the wire: reading and checking datagrams, the handshake, input and
// acknowledgement traffic, round trips and frame advantage, and silent peers.

#include "p2p_session.h"

#include <algorithm>
#include <random>

namespace rollback {
namespace {
// How far ahead of our own frame a peer's input may reach: the prediction window on its side
// plus its frame delay and a generous margin for time-sync drift.
constexpr int32_t MaxInputLead = 64;
constexpr uint16_t NoEcho = 0xFFFF;

// With a key, each datagram carries the sender's count of datagrams to that receiver, under the
// tag: a recorded datagram sent again is refused, while datagrams overtaking each other are not.
constexpr int CounterBytes = 4;
constexpr uint32_t ReplayWindow = 64;

bool freshCounter(const Peer& peer, uint32_t counter) {
    if (counter == 0) return false;
    if (counter > peer.highestCounter) return true;
    const uint32_t back = peer.highestCounter - counter;
    return back < ReplayWindow && !(peer.counterWindow >> back & 1u);
}

// Only for a datagram that was read whole: one that authenticates but is no message must not
// move the window, or a stray high count would make every later datagram look replayed.
void markCounter(Peer& peer, uint32_t counter) {
    if (counter > peer.highestCounter) {
        const uint32_t shift = counter - peer.highestCounter;
        peer.counterWindow = shift >= ReplayWindow ? 0 : peer.counterWindow << shift;
        peer.counterWindow |= 1;
        peer.highestCounter = counter;
        return;
    }
    peer.counterWindow |= uint64_t(1) << (peer.highestCounter - counter);
}

uint32_t nonce() {
    static std::minstd_rand generator(std::random_device{}());
    return static_cast<uint32_t>(generator()) | 1u;
}
} // namespace

void P2PSession::poll() {
    uint8_t buffer[MaxDatagram + CounterBytes + DatagramTag::Bytes + 1];
    for (int n = 0; n < MaxReadsPerPoll; n++) {
        uint32_t ip = 0;
        uint16_t port = 0;
        const int length = transport_.receive_from(transport_.context, buffer, sizeof buffer, &ip, &port);
        if (length <= 0) return;
        receive(buffer, length, ip, port);
    }
}

void P2PSession::receive(const uint8_t* data, int length, uint32_t ip, uint16_t port) {
    // Counted as it came over the wire, tag and count included, like what is sent.
    const int wireLength = length;
    if (SpectatorLink* link = findSpectator(ip, port)) {
        receiveFromSpectator(*link, data, length);
        return;
    }
    Peer* peer = nullptr;
    for (int i = 0; i < playerCount_; i++)
        if (isRemote(i) && added_[i] && peers_[i].ip == ip && peers_[i].port == port) peer = &peers_[i];
    // A home router may map a peer anew (its mapping timed out, or it never used the one shown):
    // with a key, the tag says which peer a datagram from elsewhere is, and once it proves to be
    // a fresh message, that peer is answered there from then on.
    bool moved = false;
    if (!peer && tag_.active() && localPlayer_ >= 0)
        for (int i = 0; i < playerCount_ && !peer; i++)
            if (isRemote(i) && added_[i] && peers_[i].connected() &&
                tag_.verify(data, length, static_cast<uint8_t>(peers_[i].player),
                            static_cast<uint8_t>(localPlayer_)) >= 0) {
                peer = &peers_[i];
                moved = true;
            }
    if (!peer || !peer->connected()) {
        datagramsDropped_++;
        return;
    }
    // With a key, nothing of a datagram is read before its tag is found right: a forger who knows
    // the peer's address and magic still cannot make the session learn or believe anything.
    uint32_t counter = 0;
    if (tag_.active()) {
        length = localPlayer_ < 0 ? -1
                                  : tag_.verify(data, length, static_cast<uint8_t>(peer->player),
                                                static_cast<uint8_t>(localPlayer_));
        if (length < CounterBytes) {
            datagramsForged_++;
            return;
        }
        length -= CounterBytes;
        const uint8_t* c = data + length;
        counter = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
        // Only a datagram newer than any heard moves the peer: a recorded one sent again from
        // elsewhere must not lead our answers away.
        if (!freshCounter(*peer, counter) || (moved && counter <= peer->highestCounter)) {
            datagramsDropped_++;
            return;
        }
    }
    Message message;
    // Only well-formed datagrams, only the magic the peer started with, never our own (a datagram
    // of ours sent back to us).
    if (!decode(data, length, playerCount_, inputSize_, &message) || message.magic == 0 ||
        message.magic == magic_ || (peer->remoteMagic != 0 && message.magic != peer->remoteMagic)) {
        datagramsDropped_++;
        return;
    }
    if (tag_.active()) markCounter(*peer, counter);
    if (moved) {
        peer->ip = ip;
        peer->port = port;
    }
    peer->remoteMagic = message.magic;
    peer->bytesReceived += static_cast<uint64_t>(wireLength + UdpIpHeaderBytes);
    peer->lastReceivedMs = now();
    if (!peer->heardFrom) {
        peer->heardFrom = true;
        GGPOEvent event{};
        event.code = GGPO_EVENTCODE_CONNECTED_TO_PEER;
        event.u.connected.player = peer->player + 1;
        raise(event);
    }
    if (peer->interrupted) {
        peer->interrupted = false;
        GGPOEvent event{};
        event.code = GGPO_EVENTCODE_CONNECTION_RESUMED;
        event.u.connection_resumed.player = peer->player + 1;
        raise(event);
    }
    switch (message.kind) {
    case Kind::SyncRequest:
    case Kind::SyncReply:
        onSync(*peer, message);
        break;
    case Kind::Input:
        onInput(*peer, message.input);
        break;
    case Kind::QualityReport:
        onQuality(*peer, message);
        break;
    case Kind::KeepAlive:
        break;
    case Kind::Watch:
    case Kind::WatchInputs:
        break; // not between players
    }
}

void P2PSession::onSync(Peer& peer, const Message& message) {
    if (message.kind == Kind::SyncRequest) {
        // Answered in every phase: the other side may still be counting its round trips.
        Message reply;
        reply.kind = Kind::SyncReply;
        reply.sync.nonce = message.sync.nonce;
        send(peer, reply);
        return;
    }
    if (peer.phase != Peer::Phase::Syncing || message.sync.nonce != peer.syncNonce) return;
    peer.syncRoundTrips++;
    peer.syncNonce = 0;
    GGPOEvent event{};
    if (peer.syncRoundTrips < HandshakeRoundTrips) {
        event.code = GGPO_EVENTCODE_SYNCHRONIZING_WITH_PEER;
        event.u.synchronizing.player = peer.player + 1;
        event.u.synchronizing.count = peer.syncRoundTrips;
        event.u.synchronizing.total = HandshakeRoundTrips;
        raise(event);
        sendSyncRequest(peer);
        return;
    }
    peer.phase = Peer::Phase::Running;
    event.code = GGPO_EVENTCODE_SYNCHRONIZED_WITH_PEER;
    event.u.synchronized.player = peer.player + 1;
    raise(event);
}

void P2PSession::onInput(Peer& peer, const InputBody& body) {
    const int32_t localLast = localPlayer_ >= 0 ? inputs_[localPlayer_].lastFrame() : -1;
    PlayerInputs& theirs = inputs_[peer.player];
    // An ack of input we never sent, or input far beyond anything the peer could have played,
    // is a broken or forged datagram.
    if (body.ackFrame > localLast + 1 || body.startFrame + body.count - 1 > frame_ + MaxInputLead) {
        datagramsDropped_++;
        return;
    }
    peer.ackFrame = std::max(peer.ackFrame, body.ackFrame);
    for (int k = 0; k < body.count; k++) {
        const int32_t f = body.startFrame + k;
        if (f <= theirs.lastFrame()) continue;     // already have it
        if (f > theirs.lastFrame() + 1) break;     // a gap: the peer resends from our ack
        if (!theirs.add(f, body.inputs[k])) break; // dropped player
    }
    // Players the peer has dropped are dropped here too, from the earliest frame anybody
    // dropped them at, so that every peer plays the same zero inputs from the same frame.
    for (int q = 0; q < playerCount_; q++) {
        if (!(body.disconnectedMask & (1u << q)) || q == peer.player) continue;
        if (q == localPlayer_) {
            // The peer has given up on us: it no longer plays our inputs, so it is gone for us too.
            dropPlayer(peer.player, theirs.lastFrame() + 1);
            return;
        }
        if (isRemote(q) && added_[q]) dropPlayer(q, body.disconnectFrame[q]);
    }
}

void P2PSession::onQuality(Peer& peer, const Message& message) {
    const uint32_t t = now();
    // The report echoes our last stamp: the round trip is its age less the time it was held.
    if (message.quality.echoHeldMs != NoEcho) {
        const uint32_t roundTrip = t - message.quality.echoStamp - message.quality.echoHeldMs;
        if (roundTrip < 10000) peer.roundTripMs = static_cast<int>(roundTrip);
    }
    peer.echoStamp = message.quality.stamp;
    peer.echoReceivedMs = t;
    peer.hasEcho = true;
    peer.remoteFrame = message.quality.frame;
    peer.remoteChecksumFrame = message.quality.checksumFrame;
    peer.remoteChecksum = message.quality.checksum;
    if (!running_) return;
    // The peer's frame now, had it kept playing while the report travelled half a round trip.
    const float remoteNow =
        static_cast<float>(message.quality.frame) + peer.roundTripMs / 2.0f * 60.0f / 1000.0f;
    peer.addAdvantage(static_cast<float>(frame_) - remoteNow, message.quality.advantage);
}

void P2PSession::send(Peer& peer, const Message& message) {
    Message out = message;
    out.magic = magic_;
    uint8_t buffer[MaxDatagram + CounterBytes + DatagramTag::Bytes];
    int length = encode(out, playerCount_, inputSize_, buffer, MaxDatagram);
    if (length <= 0) return;
    if (tag_.active()) {
        // Sent once the local player is known (addPlayer sends the handshake then).
        if (localPlayer_ < 0) return;
        const uint32_t counter = ++peer.sentCounter;
        for (int k = 0; k < CounterBytes; k++)
            buffer[length++] = static_cast<uint8_t>(counter >> (8 * k));
        length = tag_.sign(buffer, length, sizeof buffer, static_cast<uint8_t>(localPlayer_),
                           static_cast<uint8_t>(peer.player));
        if (length <= 0) return;
    }
    const uint32_t t = now();
    peer.lastSendMs = t;
    if (transport_.send_to(transport_.context, buffer, length, peer.ip, peer.port) == length)
        peer.bytesSent += static_cast<uint64_t>(length + UdpIpHeaderBytes);
    else
        datagramsUnsent_++;
}

void P2PSession::sendSyncRequest(Peer& peer) {
    // A retry repeats the question, so that a reply slower than the retry still counts.
    if (peer.syncNonce == 0) peer.syncNonce = nonce();
    peer.lastSyncSendMs = now();
    Message request;
    request.kind = Kind::SyncRequest;
    request.sync.nonce = peer.syncNonce;
    send(peer, request);
}

void P2PSession::sendInput(Peer& peer) {
    Message message;
    message.kind = Kind::Input;
    InputBody& body = message.input;
    const PlayerInputs& local = inputs_[localPlayer_];
    body.ackFrame = inputs_[peer.player].lastFrame() + 1;
    body.startFrame = std::max(peer.ackFrame, local.lastFrame() + 1 - PlayerInputs::Capacity + 1);
    body.count = std::clamp(local.lastFrame() + 1 - body.startFrame, 0, MaxInputsPerDatagram);
    for (int k = 0; k < body.count; k++)
        std::copy_n(local.realInput(body.startFrame + k), inputSize_, body.inputs[k]);
    for (int q = 0; q < playerCount_; q++) {
        if (!inputs_[q].disconnected()) continue;
        body.disconnectedMask |= static_cast<uint8_t>(1u << q);
        body.disconnectFrame[q] = inputs_[q].disconnectFrame();
    }
    peer.ackSent = body.ackFrame;
    peer.lastInputSendMs = now();
    send(peer, message);
}

void P2PSession::runTimers(Peer& peer, uint32_t t) {
    if (!peer.connected()) return;
    checkSilence(peer, t);
    if (!peer.connected()) return;
    peer.updateRates(t);
    if (peer.phase == Peer::Phase::Syncing && t - peer.lastSyncSendMs >= HandshakeRetryMs)
        sendSyncRequest(peer);
    if (!running_) return;
    const bool unacked = peer.ackFrame <= inputs_[localPlayer_].lastFrame();
    const bool newAck = peer.ackSent != inputs_[peer.player].lastFrame() + 1;
    if ((unacked || newAck) && t - peer.lastInputSendMs >= InputResendMs) sendInput(peer);
    if (t - peer.lastQualityMs >= QualityIntervalMs) {
        peer.lastQualityMs = t;
        Message report;
        report.kind = Kind::QualityReport;
        report.quality.stamp = t;
        report.quality.echoStamp = peer.echoStamp;
        report.quality.echoHeldMs =
            peer.hasEcho ? static_cast<uint16_t>(std::min<uint32_t>(t - peer.echoReceivedMs, NoEcho - 1))
                         : NoEcho;
        report.quality.frame = frame_;
        report.quality.advantage =
            static_cast<int8_t>(std::clamp(std::lround(peer.averageLocalAdvantage()), -127l, 127l));
        report.quality.checksumFrame = checksumFrames_[ChecksumHistory - 1];
        report.quality.checksum = checksums_[ChecksumHistory - 1];
        send(peer, report);
    }
    if (t - peer.lastSendMs >= KeepAliveMs) {
        Message keepAlive;
        keepAlive.kind = Kind::KeepAlive;
        send(peer, keepAlive);
    }
}

void P2PSession::checkSilence(Peer& peer, uint32_t t) {
    // A peer never heard from is still on its way (the handshake waits for it).
    if (!peer.heardFrom) return;
    const uint32_t silence = t - peer.lastReceivedMs;
    if (notifyStartMs_ > 0 && silence >= static_cast<uint32_t>(notifyStartMs_) && !peer.interrupted) {
        peer.interrupted = true;
        GGPOEvent event{};
        event.code = GGPO_EVENTCODE_CONNECTION_INTERRUPTED;
        event.u.connection_interrupted.player = peer.player + 1;
        event.u.connection_interrupted.disconnect_timeout =
            disconnectTimeoutMs_ > 0 ? std::max(0, disconnectTimeoutMs_ - static_cast<int>(silence)) : 0;
        raise(event);
    }
    if (disconnectTimeoutMs_ > 0 && silence >= static_cast<uint32_t>(disconnectTimeoutMs_))
        dropPlayer(peer.player, inputs_[peer.player].lastFrame() + 1);
}

void P2PSession::startRunningWhenSynchronized() {
    if (running_ || localPlayer_ < 0) return;
    for (int i = 0; i < playerCount_; i++) {
        if (!added_[i]) return;
        if (isRemote(i) && peers_[i].phase == Peer::Phase::Syncing) return;
    }
    running_ = true;
    if (callbacks_.begin_game) callbacks_.begin_game(game_.c_str());
    GGPOEvent event{};
    event.code = GGPO_EVENTCODE_RUNNING;
    raise(event);
}

} // namespace rollback
