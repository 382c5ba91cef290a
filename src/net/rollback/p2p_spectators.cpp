// Serving spectators: the peer keeps every player's confirmed input of the match and sends it to
// each spectator the game added, oldest first, within a budget per frame, with go-back resends
// when acks stop coming. Nothing a spectator sends reaches the players' inputs or the frame.

#include "ipv4.h"
#include "p2p_session.h"

#include <algorithm>
#include <cstring>

namespace rollback {

// Parses the address and rejects an unparsable one, port 0, or the address of an added remote
// player. Adding a known address again answers its existing handle. Otherwise it takes the first
// inactive slot, and a full table answers PLAYER_OUT_OF_RANGE. The handle is
// GGPO_SPECTATOR_HANDLE_BASE plus the slot index (slot 2 gives base + 2), which removeSpectator
// and spectatorStats subtract back.
GGPOErrorCode P2PSession::addSpectator(const GGPOPlayer& player, GGPOPlayerHandle* handle) {
    uint32_t ip = 0;
    if (!parseIpv4(player.u.remote.ip_address, sizeof player.u.remote.ip_address, &ip) ||
        player.u.remote.port == 0)
        return GGPO_ERRORCODE_INVALID_REQUEST;
    const uint16_t port = player.u.remote.port;
    for (int i = 0; i < playerCount_; i++)
        if (added_[i] && isRemote(i) && peers_[i].ip == ip && peers_[i].port == port)
            return GGPO_ERRORCODE_INVALID_REQUEST; // a player's address is no spectator's
    // The game adds whom the lobby lists, again and again: the same address is the same spectator.
    if (SpectatorLink* known = findSpectator(ip, port)) {
        *handle = GGPO_SPECTATOR_HANDLE_BASE + static_cast<int>(known - spectators_);
        return GGPO_OK;
    }
    for (int s = 0; s < GGPO_MAX_SPECTATORS; s++) {
        SpectatorLink& link = spectators_[s];
        if (link.active) continue;
        // Starts from a default link so that nothing the slot's previous spectator left behind
        // (acks, counters, heardFrom) carries over to the new one.
        link = SpectatorLink();
        link.active = true;
        link.ip = ip;
        link.port = port;
        // Starts the clock that serveSpectators times out from. That clock only runs while
        // confirmed history exists that this spectator has not acked.
        link.lastProgressMs = now();
        *handle = GGPO_SPECTATOR_HANDLE_BASE + s;
        return GGPO_OK;
    }
    return GGPO_ERRORCODE_PLAYER_OUT_OF_RANGE;
}

// Frees only the slot: the input history is shared by all spectators, so there is nothing else to
// release. A slot already dropped by the timeout answers PLAYER_DISCONNECTED.
GGPOErrorCode P2PSession::removeSpectator(GGPOPlayerHandle handle) {
    const int s = handle - GGPO_SPECTATOR_HANDLE_BASE;
    if (s < 0 || s >= GGPO_MAX_SPECTATORS) return GGPO_ERRORCODE_INVALID_PLAYER_HANDLE;
    if (!spectators_[s].active) return GGPO_ERRORCODE_PLAYER_DISCONNECTED;
    spectators_[s].active = false;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::setSpectatorTimeout(int ms) {
    // Zero is allowed and turns the timeout off, since serveSpectators checks spectatorTimeoutMs_
    // > 0.
    if (ms < 0) return GGPO_ERRORCODE_INVALID_REQUEST;
    spectatorTimeoutMs_ = ms;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::spectatorStats(GGPOPlayerHandle handle, GGPONetworkStats* stats) {
    const int s = handle - GGPO_SPECTATOR_HANDLE_BASE;
    if (s < 0 || s >= GGPO_MAX_SPECTATORS || !spectators_[s].active)
        return GGPO_ERRORCODE_INVALID_PLAYER_HANDLE;
    if (!stats) return GGPO_ERRORCODE_INVALID_REQUEST;
    const SpectatorLink& link = spectators_[s];
    *stats = GGPONetworkStats{};
    // Confirmed frames the spectator has not acked: with 600 recorded and an ack of 450, this is
    // 150. The datagram counters below are the session's totals, not this spectator's.
    stats->network.send_queue_len = historyFrames_ - link.ackFrame;
    stats->network.bytes_sent = static_cast<long long>(link.bytesSent);
    stats->network.bytes_received = static_cast<long long>(link.bytesReceived);
    stats->session.datagrams_dropped = datagramsDropped_;
    stats->session.datagrams_forged = datagramsForged_;
    stats->session.datagrams_unsent = datagramsUnsent_;
    return GGPO_OK;
}

// Only active slots match, so a freed slot with the same address is never returned.
SpectatorLink* P2PSession::findSpectator(uint32_t ip, uint16_t port) {
    for (SpectatorLink& link : spectators_)
        if (link.active && link.ip == ip && link.port == port) return &link;
    return nullptr;
}

// Appends each frame up to `last` once and never rewrites it, so any range can be resent later.
// With confirmed 40, local last input 43 (frame delay) and frame_ 42, `last` is 40. realInput
// reads ring slot f % Capacity, so this must run before those slots are reused.
void P2PSession::recordConfirmedInputs() {
    // Without a local player, inputs_[localPlayer_] would index -1.
    if (!running_ || localPlayer_ < 0) return;
    // Only frames played and confirmed: what every peer simulated, never a guess.
    const int32_t last = std::min({confirmedFrame(), inputs_[localPlayer_].lastFrame(), frame_ - 1});
    const size_t frameBytes = static_cast<size_t>(playerCount_ * inputSize_);
    while (historyFrames_ <= last) {
        const int32_t f = historyFrames_;
        const size_t at = history_.size();
        history_.resize(at + frameBytes);
        for (int p = 0; p < playerCount_; p++) {
            uint8_t* out = history_.data() + at + static_cast<size_t>(p * inputSize_);
            // A dropped player's frames are recorded as zero, the same input PlayerInputs::get
            // simulates them with.
            if (inputs_[p].disconnectFrame() <= f)
                std::memset(out, 0, static_cast<size_t>(inputSize_));
            else
                std::memcpy(out, inputs_[p].realInput(f), static_cast<size_t>(inputSize_));
        }
        historyFrames_++;
    }
}

void P2PSession::serveSpectators(uint32_t t) {
    for (int s = 0; s < GGPO_MAX_SPECTATORS; s++) {
        SpectatorLink& link = spectators_[s];
        if (!link.active) continue;
        // A spectator that is caught up cannot be late, so only time spent behind without an ack
        // advance counts toward the timeout.
        if (link.ackFrame >= historyFrames_) link.lastProgressMs = t; // nothing it could be missing
        // Unsigned subtraction keeps this right across a wrap of the millisecond clock.
        if (spectatorTimeoutMs_ > 0 &&
            t - link.lastProgressMs >= static_cast<uint32_t>(spectatorTimeoutMs_)) {
            link.active = false;
            GGPOEvent event{};
            event.code = GGPO_EVENTCODE_SPECTATOR_DROPPED;
            event.u.disconnected.player = GGPO_SPECTATOR_HANDLE_BASE + s;
            raise(event);
            continue;
        }
        // Nothing goes to an address that has not asked: the lobby's list may be ahead of it.
        if (!link.heardFrom) continue;
        // Go-back resend. Suppose frames went out past the ack and neither an ack advance nor an
        // earlier rewind happened within WatchResendMs. Then sending restarts from the ack: with
        // ack 100, sentUpTo 300 and last progress 250 ms ago, sentUpTo becomes 100.
        if (link.sentUpTo > link.ackFrame &&
            t - std::max(link.lastProgressMs, link.lastRewindMs) >= WatchResendMs) {
            link.sentUpTo = link.ackFrame;
            link.lastRewindMs = t;
        }
        // Sends datagrams until one of these happens: the 1024-byte budget is spent, history is
        // exhausted, or 4096 unacked frames are out. A return of 0 (no room or failed send) ends
        // the loop.
        int budget = WatchBytesPerFrame;
        while (budget > 0 && link.sentUpTo < historyFrames_ &&
               link.sentUpTo - link.ackFrame < WatchWindowFrames) {
            const int sent = sendWatchInputs(link, budget, t);
            if (sent <= 0) break;
            budget -= sent;
        }
        // If nothing went out for WatchKeepAliveMs, one datagram goes out with the full
        // MaxDatagram budget. It carries the current headFrame and disconnect mask even when it
        // holds no frames.
        if (t - link.lastSendMs >= WatchKeepAliveMs) sendWatchInputs(link, MaxDatagram, t);
    }
}

// Builds one WatchInputs datagram from sentUpTo. It tries fewer frames until the encoding fits.
// The answer counts the UDP/IP header, so the caller's budget tracks bytes actually on the wire.
int P2PSession::sendWatchInputs(SpectatorLink& link, int budget, uint32_t t) {
    Message message;
    message.kind = Kind::WatchInputs;
    message.magic = magic_;
    WatchBody& body = message.watch;
    body.startFrame = link.sentUpTo;
    body.headFrame = historyFrames_;
    for (int q = 0; q < playerCount_; q++) {
        if (!inputs_[q].disconnected()) continue;
        body.disconnectedMask |= static_cast<uint8_t>(1u << q);
        body.disconnectFrame[q] = inputs_[q].disconnectFrame();
    }
    const int frameBytes = playerCount_ * inputSize_;
    // Example: with sentUpTo 100, ack 90 and 130 frames recorded, this is min(MaxWatchFrames, 30,
    // 4086).
    int count = std::min({MaxWatchFrames, historyFrames_ - link.sentUpTo,
                          WatchWindowFrames - (link.sentUpTo - link.ackFrame)});
    // The count goes negative when the window is already full (possible on the keepalive call), so
    // it is clamped and the datagram carries no frames.
    count = std::max(count, 0);
    if (count > 0)
        std::memcpy(body.inputs, history_.data() + static_cast<size_t>(body.startFrame) * frameBytes,
                    static_cast<size_t>(count * frameBytes));
    const int overhead = CounterGuard::Bytes + DatagramTag::Bytes + UdpIpHeaderBytes;
    const int capacity = std::min(MaxDatagram, budget - overhead);
    // A budget smaller than the fixed overhead yields 0, which ends the caller's loop.
    if (capacity <= 0) return 0;
    uint8_t buffer[MaxDatagram + CounterGuard::Bytes + DatagramTag::Bytes];
    int length = 0;
    // Inputs that change often take more room: fewer frames then.
    for (;;) {
        body.count = count;
        length = encode(message, playerCount_, inputSize_, buffer, capacity);
        // Halving ends at 0 frames. If even the bare header does not fit, length stays 0 and
        // nothing is sent.
        if (length > 0 || count == 0) break;
        count /= 2;
    }
    if (length <= 0) return 0;
    if (tag_.active()) {
        // The counter is pre-incremented, so the first signed datagram carries 1. The buffer has
        // room past MaxDatagram for the counter and the tag.
        CounterGuard::write(++link.sentCounter, buffer + length);
        length += CounterGuard::Bytes;
        length = tag_.sign(buffer, length, sizeof buffer, DatagramTag::WatchedPeer, DatagramTag::Spectator);
        if (length <= 0) return 0;
    }
    // Set even when the send fails, so a failed attempt also waits a keepalive interval.
    link.lastSendMs = t;
    if (transport_.send_to(transport_.context, buffer, length, link.ip, link.port) != length) {
        datagramsUnsent_++;
        return 0;
    }
    link.bytesSent += static_cast<uint64_t>(length + UdpIpHeaderBytes);
    // Advanced only after a full send, so frames from a failed send go out on a later call.
    link.sentUpTo += count;
    return length + UdpIpHeaderBytes;
}

void P2PSession::receiveFromSpectator(SpectatorLink& link, const uint8_t* data, int length) {
    // `length` shrinks through verify and the counter strip, but traffic counts the whole
    // datagram.
    const int wireLength = length;
    uint32_t counter = 0;
    if (tag_.active()) {
        length = tag_.verify(data, length, DatagramTag::Spectator, DatagramTag::WatchedPeer);
        if (length < CounterGuard::Bytes) {
            datagramsForged_++;
            return;
        }
        length -= CounterGuard::Bytes;
        counter = CounterGuard::read(data + length);
        // The counter is marked only after the message passes every check below, so a rejected
        // datagram does not use up its count.
        if (!link.counters.fresh(counter)) {
            datagramsDropped_++;
            return;
        }
    }
    Message message;
    // A magic equal to ours is our own datagram coming back. The first accepted magic pins the
    // spectator's. An ack beyond the recorded history cannot be genuine.
    if (!decode(data, length, playerCount_, inputSize_, &message) || message.kind != Kind::Watch ||
        message.magic == 0 || message.magic == magic_ ||
        (link.remoteMagic != 0 && message.magic != link.remoteMagic) ||
        message.watch.ackFrame > historyFrames_) {
        datagramsDropped_++;
        return;
    }
    if (tag_.active()) link.counters.mark(counter);
    link.remoteMagic = message.magic;
    link.heardFrom = true;
    link.bytesReceived += static_cast<uint64_t>(wireLength + UdpIpHeaderBytes);
    // Acks only move forward, so a reordered older ack neither rewinds anything nor counts as
    // progress.
    if (message.watch.ackFrame > link.ackFrame) {
        link.ackFrame = message.watch.ackFrame;
        link.lastProgressMs = now();
    }
    // Sending never stays behind an ack: after a rewind to 100, an ack of 150 moves sentUpTo to
    // 150, skipping frames the spectator already has.
    link.sentUpTo = std::max(link.sentUpTo, link.ackFrame);
}

} // namespace rollback
