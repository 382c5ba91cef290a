#include "p2p_session.h"

#include "ipv4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace rollback {
namespace {
uint32_t randomNonZero() {
    std::random_device device;
    uint32_t value = 0;
    while (value == 0)
        value = device();
    return value;
}
} // namespace

P2PSession::P2PSession(const GGPOSessionCallbacks& callbacks, const char* game, int players, int inputSize,
                       const GGPOTransport& transport)
    : callbacks_(callbacks), game_(game ? game : ""), playerCount_(players), inputSize_(inputSize),
      transport_(transport), magic_(randomNonZero()), saved_(callbacks_) {
    for (PlayerInputs& in : inputs_)
        in.reset(inputSize_);
    std::fill(std::begin(checksumFrames_), std::end(checksumFrames_), -1);
}

P2PSession::~P2PSession() {
    saved_.clear();
    if (transport_.close) transport_.close(transport_.context);
}

void P2PSession::raise(GGPOEvent event) {
    if (callbacks_.on_event) callbacks_.on_event(&event);
}

GGPOErrorCode P2PSession::addPlayer(const GGPOPlayer& player, GGPOPlayerHandle* handle) {
    if (player.type == GGPO_PLAYERTYPE_SPECTATOR) return addSpectator(player, handle);
    const int index = player.player_num - 1;
    if (index < 0 || index >= playerCount_) return GGPO_ERRORCODE_PLAYER_OUT_OF_RANGE;
    if (added_[index] || running_) return GGPO_ERRORCODE_INVALID_REQUEST;
    if (player.type == GGPO_PLAYERTYPE_LOCAL) {
        // One local player per peer: that is what each peer's datagrams carry.
        if (localPlayer_ >= 0) return GGPO_ERRORCODE_INVALID_REQUEST;
        localPlayer_ = index;
    } else if (player.type == GGPO_PLAYERTYPE_REMOTE) {
        uint32_t ip = 0;
        if (!parseIpv4(player.u.remote.ip_address, sizeof player.u.remote.ip_address, &ip) ||
            player.u.remote.port == 0)
            return GGPO_ERRORCODE_INVALID_REQUEST;
        for (int i = 0; i < playerCount_; i++)
            if (added_[i] && isRemote(i) && peers_[i].ip == ip && peers_[i].port == player.u.remote.port)
                return GGPO_ERRORCODE_INVALID_REQUEST; // one player per peer address
        Peer& peer = peers_[index];
        peer = Peer();
        peer.player = index;
        peer.ip = ip;
        peer.port = player.u.remote.port;
        peer.rateBaseMs = now();
        sendSyncRequest(peer);
    } else {
        return GGPO_ERRORCODE_INVALID_REQUEST;
    }
    added_[index] = true;
    // A tag names both ends: remote players added before the local one wait for it to be known.
    if (tag_.active() && player.type == GGPO_PLAYERTYPE_LOCAL)
        for (int i = 0; i < playerCount_; i++)
            if (added_[i] && isRemote(i)) sendSyncRequest(peers_[i]);
    *handle = player.player_num;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::setFrameDelay(GGPOPlayerHandle player, int frames) {
    if (player - 1 != localPlayer_ || localPlayer_ < 0) return GGPO_ERRORCODE_INVALID_PLAYER_HANDLE;
    if (frames < 0 || frames > GGPO_MAX_FRAME_DELAY) return GGPO_ERRORCODE_INVALID_REQUEST;
    if (inputs_[localPlayer_].lastFrame() >= 0) return GGPO_ERRORCODE_INVALID_REQUEST;
    frameDelay_ = frames;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::setPredictionMask(const void* mask, int size) {
    if (!mask || size != inputSize_) return GGPO_ERRORCODE_INVALID_REQUEST;
    for (PlayerInputs& in : inputs_)
        in.setPredictionMask(static_cast<const uint8_t*>(mask));
    return GGPO_OK;
}

GGPOErrorCode P2PSession::setDesyncInterval(int frames) {
    if (frames < 0) return GGPO_ERRORCODE_INVALID_REQUEST;
    desyncInterval_ = frames;
    nextChecksumFrame_ = 0;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::setDisconnectTimeout(int ms) {
    if (ms < 0) return GGPO_ERRORCODE_INVALID_REQUEST;
    disconnectTimeoutMs_ = ms;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::setDisconnectNotifyStart(int ms) {
    if (ms < 0) return GGPO_ERRORCODE_INVALID_REQUEST;
    notifyStartMs_ = ms;
    return GGPO_OK;
}

int32_t P2PSession::confirmedFrame() const {
    int32_t confirmed = INT32_MAX - 1;
    for (int i = 0; i < playerCount_; i++)
        if (isRemote(i)) confirmed = std::min(confirmed, inputs_[i].confirmedFrame());
    return confirmed;
}

GGPOErrorCode P2PSession::addLocalInput(GGPOPlayerHandle player, const void* values, int size) {
    if (inRollback_) return GGPO_ERRORCODE_IN_ROLLBACK;
    if (player - 1 != localPlayer_ || localPlayer_ < 0) return GGPO_ERRORCODE_INVALID_PLAYER_HANDLE;
    if (!values || size != inputSize_) return GGPO_ERRORCODE_INVALID_REQUEST;
    if (!running_) return GGPO_ERRORCODE_NOT_SYNCHRONIZED;
    if (frame_ == 0 && !saved_.has(0)) saved_.save(0);

    poll();
    rollBackIfNeeded();
    recordConfirmedInputs();
    // Never run more than the prediction window ahead of the last frame everybody has confirmed:
    // the game waits, and the rollbacks stay short.
    if (frame_ - confirmedFrame() > GGPO_MAX_PREDICTION_FRAMES) return GGPO_ERRORCODE_PREDICTION_THRESHOLD;

    PlayerInputs& local = inputs_[localPlayer_];
    if (local.lastFrame() < 0) {
        const uint8_t zero[MaxInputBytes] = {};
        for (int f = 0; f < frameDelay_; f++)
            local.add(f, zero);
    }
    // A second input for the same frame keeps the first, which may already be on its way.
    if (local.lastFrame() < frame_ + frameDelay_) {
        local.add(frame_ + frameDelay_, static_cast<const uint8_t*>(values));
        for (int i = 0; i < playerCount_; i++)
            if (isRemote(i) && peers_[i].connected()) sendInput(peers_[i]);
    }
    return GGPO_OK;
}

GGPOErrorCode P2PSession::synchronizeInput(void* values, int size, int* disconnectFlags) {
    if (!running_) return GGPO_ERRORCODE_NOT_SYNCHRONIZED;
    if (!values || size < inputSize_ * playerCount_) return GGPO_ERRORCODE_INVALID_REQUEST;
    int flags = 0;
    for (int i = 0; i < playerCount_; i++) {
        inputs_[i].get(frame_, static_cast<uint8_t*>(values) + i * inputSize_);
        if (inputs_[i].disconnectFrame() <= frame_) flags |= 1 << i;
    }
    if (disconnectFlags) *disconnectFlags = flags;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::advanceFrame() {
    if (!running_) return GGPO_ERRORCODE_NOT_SYNCHRONIZED;
    frame_++;
    saved_.save(frame_);
    return GGPO_OK;
}

void P2PSession::rollBackIfNeeded() {
    if (inRollback_ || !running_) return;
    int32_t first = PlayerInputs::Never;
    for (int i = 0; i < playerCount_; i++)
        first = std::min(first, inputs_[i].firstIncorrectFrame());
    if (first == PlayerInputs::Never) return;
    for (PlayerInputs& in : inputs_)
        in.clearIncorrect();
    if (first >= frame_) return; // the wrong guess was for a frame not played yet
    const int32_t target = frame_;
    if (!saved_.load(first)) {
        std::fprintf(stderr, "GGPO: no saved state for frame %d to roll back to\n", static_cast<int>(first));
        return;
    }
    inRollback_ = true;
    frame_ = first;
    const int count = target - first;
    for (int i = 0; i < count && frame_ < target; i++)
        callbacks_.advance_frame(0);
    inRollback_ = false;
    if (frame_ != target) {
        std::fprintf(stderr, "GGPO: the advance callback did not advance the frame\n");
        frame_ = target;
    }
    rollbacks_++;
    rollbackFrames_ += count;
    longestRollback_ = std::max(longestRollback_, count);
}

GGPOErrorCode P2PSession::idle() {
    if (inRollback_) return GGPO_ERRORCODE_IN_ROLLBACK;
    poll();
    startRunningWhenSynchronized();
    if (running_) {
        rollBackIfNeeded();
        recordConfirmedChecksums();
        recordConfirmedInputs();
    }
    const uint32_t t = now();
    for (int i = 0; i < playerCount_; i++)
        if (isRemote(i) && added_[i]) runTimers(peers_[i], t);
    serveSpectators(t);
    if (running_) recommendTimeSync();
    return GGPO_OK;
}

void P2PSession::recordConfirmedChecksums() {
    if (desyncInterval_ <= 0) return;
    const int32_t confirmed = confirmedFrame();
    // The state at the start of frame f is final once every input before f is.
    while (nextChecksumFrame_ <= frame_ && nextChecksumFrame_ <= confirmed + 1) {
        const int32_t f = nextChecksumFrame_;
        nextChecksumFrame_ += desyncInterval_;
        if (!saved_.has(f)) continue;
        std::copy(checksumFrames_ + 1, checksumFrames_ + ChecksumHistory, checksumFrames_);
        std::copy(checksums_ + 1, checksums_ + ChecksumHistory, checksums_);
        std::rotate(checksumStates_, checksumStates_ + 1, checksumStates_ + ChecksumHistory);
        checksumFrames_[ChecksumHistory - 1] = f;
        checksums_[ChecksumHistory - 1] = saved_.checksum(f);
        std::vector<unsigned char>& kept = checksumStates_[ChecksumHistory - 1];
        kept.clear();
        int length = 0;
        const unsigned char* block = saved_.block(f, &length);
        if (callbacks_.log_game_state && block && length > 0) kept.assign(block, block + length);
    }
    for (int i = 0; i < playerCount_; i++)
        if (isRemote(i) && peers_[i].connected()) compareChecksum(peers_[i]);
}

void P2PSession::compareChecksum(Peer& peer) {
    const int32_t f = peer.remoteChecksumFrame;
    if (f < 0 || f <= peer.lastDesyncFrame) return;
    for (int k = 0; k < ChecksumHistory; k++) {
        if (checksumFrames_[k] != f) continue;
        if (checksums_[k] != peer.remoteChecksum) {
            peer.lastDesyncFrame = f;
            GGPOEvent event{};
            event.code = GGPO_EVENTCODE_DESYNC;
            event.u.desync.frame = f;
            event.u.desync.player = peer.player + 1;
            event.u.desync.local_checksum = checksums_[k];
            event.u.desync.remote_checksum = peer.remoteChecksum;
            raise(event);
            logDesync(k, f);
        }
        return;
    }
}

void P2PSession::logDesync(int slot, int32_t frame) {
    std::vector<unsigned char>& kept = checksumStates_[slot];
    if (!callbacks_.log_game_state || kept.empty() || desyncLogged_) return;
    desyncLogged_ = true;
    char name[32];
    std::snprintf(name, sizeof name, "desync-%d", static_cast<int>(frame));
    // A copy: the game may not keep or change the session's own.
    std::vector<unsigned char> block = kept;
    callbacks_.log_game_state(name, block.data(), static_cast<int>(block.size()));
}

void P2PSession::dropPlayer(int player, int32_t frame) {
    Peer& peer = peers_[player];
    inputs_[player].disconnectAt(frame, frame_);
    if (!peer.connected()) return;
    peer.phase = Peer::Phase::Disconnected;
    GGPOEvent event{};
    event.code = GGPO_EVENTCODE_DISCONNECTED_FROM_PEER;
    event.u.disconnected.player = player + 1;
    raise(event);
}

GGPOErrorCode P2PSession::disconnectPlayer(GGPOPlayerHandle player) {
    if (player >= GGPO_SPECTATOR_HANDLE_BASE) return removeSpectator(player);
    const int index = player - 1;
    if (!isRemote(index) || !added_[index]) return GGPO_ERRORCODE_INVALID_PLAYER_HANDLE;
    if (!peers_[index].connected()) return GGPO_ERRORCODE_PLAYER_DISCONNECTED;
    dropPlayer(index, inputs_[index].lastFrame() + 1);
    return GGPO_OK;
}

void P2PSession::recommendTimeSync() {
    // Judged once per window of fresh samples from every running peer, each window on its own, so
    // that what the game gave up last time is in the figures before anything more is asked.
    float ahead = 0;
    int judged = 0;
    for (int i = 0; i < playerCount_; i++) {
        const Peer& peer = peers_[i];
        if (!isRemote(i) || peer.phase != Peer::Phase::Running) continue;
        if (peer.advantageCount < MinAdvantageSamples) return;
        // Each side measures its own lead and hears the other's; half the difference cancels a
        // lopsided route.
        ahead += (peer.averageLocalAdvantage() - peer.averageRemoteAdvantage()) / 2;
        judged++;
    }
    if (judged == 0) return;
    // The mean over the peers: in a room of four, being ahead of one peer and behind another is
    // no reason for this one to wait.
    ahead /= static_cast<float>(judged);
    for (Peer& peer : peers_)
        peer.advantageCount = 0;
    // A lead that comes back after every correction (a loop a little faster than the others', or
    // a lead under a frame that whole frames cannot split) adds up window by window and is given
    // up too: the lead then swings around zero instead of staying on this side, and the rollbacks
    // are shared instead of all landing on the peer ahead.
    standingLead_ = std::clamp(standingLead_ + StandingLeadGain * ahead, 0.0f,
                               static_cast<float>(GGPO_MAX_PREDICTION_FRAMES));
    const float giveUp = ahead + standingLead_;
    // Giving up a frame for less would leave this peer further behind than it was ahead.
    if (giveUp < MinFramesToGiveUp) return;
    GGPOEvent event{};
    event.code = GGPO_EVENTCODE_TIMESYNC;
    event.u.timesync.frames_ahead =
        std::min(static_cast<int>(std::lround(giveUp)), GGPO_MAX_PREDICTION_FRAMES);
    raise(event);
}

GGPOErrorCode P2PSession::getNetworkStats(GGPOPlayerHandle player, GGPONetworkStats* stats) {
    if (player >= GGPO_SPECTATOR_HANDLE_BASE) return spectatorStats(player, stats);
    const int index = player - 1;
    if (!isRemote(index) || !added_[index]) return GGPO_ERRORCODE_INVALID_PLAYER_HANDLE;
    if (!stats) return GGPO_ERRORCODE_INVALID_REQUEST;
    const Peer& peer = peers_[index];
    *stats = GGPONetworkStats{};
    const int32_t localLast = localPlayer_ >= 0 ? inputs_[localPlayer_].lastFrame() : -1;
    stats->network.send_queue_len = std::max(0, localLast + 1 - peer.ackFrame);
    stats->network.recv_queue_len = std::max(0, inputs_[index].lastFrame() + 1 - frame_);
    stats->network.ping = peer.roundTripMs;
    stats->network.bytes_per_second_sent = peer.bytesPerSecondSent;
    stats->network.bytes_per_second_received = peer.bytesPerSecondReceived;
    stats->network.kbps_sent = peer.bytesPerSecondSent * 8 / 1000;
    stats->network.bytes_sent = static_cast<long long>(peer.bytesSent);
    stats->network.bytes_received = static_cast<long long>(peer.bytesReceived);
    stats->timesync.local_frames_behind = -static_cast<int>(std::lround(peer.averageLocalAdvantage()));
    stats->timesync.remote_frames_behind = -static_cast<int>(std::lround(peer.averageRemoteAdvantage()));
    stats->session.rollbacks = rollbacks_;
    stats->session.rollback_frames = rollbackFrames_;
    stats->session.longest_rollback = longestRollback_;
    stats->session.datagrams_dropped = datagramsDropped_;
    stats->session.datagrams_forged = datagramsForged_;
    stats->session.datagrams_unsent = datagramsUnsent_;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::setMatchKey(const void* key, int length) {
    // Datagrams already sent went out without a tag: the key must come before the first one.
    for (int i = 0; i < playerCount_; i++)
        if (added_[i]) return GGPO_ERRORCODE_INVALID_REQUEST;
    if (length < 0 || !tag_.setKey(static_cast<const uint8_t*>(key), static_cast<size_t>(length)))
        return GGPO_ERRORCODE_INVALID_REQUEST;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::getTransport(GGPOTransport* transport) {
    if (!transport) return GGPO_ERRORCODE_INVALID_REQUEST;
    *transport = transport_;
    return GGPO_OK;
}

GGPOErrorCode P2PSession::setTransport(const GGPOTransport& transport) {
    if (!transport.send_to || !transport.receive_from || !transport.now_ms)
        return GGPO_ERRORCODE_INVALID_REQUEST;
    // The replacement wraps (and closes) the one it replaces, so nothing is closed here.
    transport_ = transport;
    return GGPO_OK;
}

} // namespace rollback
