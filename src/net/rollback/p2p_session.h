#pragma once
// A peer-to-peer session: one local player and up to three remote ones in a full mesh over one
// transport. Every peer runs the whole game; inputs travel, states never do. Missing remote
// inputs are predicted, and a late input that proves a prediction wrong rolls the game back to
// that frame through the load callback and replays it through the advance callback.

#include "datagram_tag.h"
#include "peer.h"
#include "player_inputs.h"
#include "protocol.h"
#include "saved_states.h"
#include "spectator_link.h"
#include "session.h"

#include <string>
#include <vector>

namespace rollback {

class P2PSession final : public GGPOSession {
public:
    P2PSession(const GGPOSessionCallbacks& callbacks, const char* game, int players, int inputSize,
               const GGPOTransport& transport);
    ~P2PSession() override;

    GGPOErrorCode addPlayer(const GGPOPlayer& player, GGPOPlayerHandle* handle) override;
    GGPOErrorCode addLocalInput(GGPOPlayerHandle player, const void* values, int size) override;
    GGPOErrorCode synchronizeInput(void* values, int size, int* disconnectFlags) override;
    GGPOErrorCode advanceFrame() override;
    GGPOErrorCode idle() override;
    GGPOErrorCode setFrameDelay(GGPOPlayerHandle player, int frames) override;
    GGPOErrorCode setPredictionMask(const void* mask, int size) override;
    GGPOErrorCode setDesyncInterval(int frames) override;
    GGPOErrorCode setDisconnectTimeout(int ms) override;
    GGPOErrorCode setDisconnectNotifyStart(int ms) override;
    GGPOErrorCode disconnectPlayer(GGPOPlayerHandle player) override;
    GGPOErrorCode getNetworkStats(GGPOPlayerHandle player, GGPONetworkStats* stats) override;
    GGPOErrorCode setMatchKey(const void* key, int length) override;
    GGPOErrorCode setSpectatorTimeout(int ms) override;
    GGPOErrorCode getTransport(GGPOTransport* transport) override;
    GGPOErrorCode setTransport(const GGPOTransport& transport) override;

private:
    static constexpr int HandshakeRoundTrips = 5;
    static constexpr uint32_t HandshakeRetryMs = 200;
    static constexpr uint32_t InputResendMs = 50;
    static constexpr uint32_t QualityIntervalMs = 200;
    static constexpr uint32_t KeepAliveMs = 200;
    // Of the lead left after a correction, the share added to what the next one gives up.
    static constexpr float StandingLeadGain = 0.25f;
    static constexpr float MinFramesToGiveUp = 0.6f;
    // Datagrams read per call at most, so that a flood cannot hold the frame.
    static constexpr int MaxReadsPerPoll = 256;
    static constexpr int UdpIpHeaderBytes = 28;

    GGPOSessionCallbacks callbacks_;
    std::string game_;
    int playerCount_;
    int inputSize_;
    GGPOTransport transport_;
    uint32_t magic_;
    DatagramTag tag_;

    bool added_[MaxPlayers] = {};
    int localPlayer_ = -1;
    int frameDelay_ = 0;
    PlayerInputs inputs_[MaxPlayers];
    Peer peers_[MaxPlayers]; // by player index; the local player's entry is unused

    SavedStates saved_;
    int32_t frame_ = 0;
    bool running_ = false;
    bool inRollback_ = false;

    int desyncInterval_ = 30;
    int disconnectTimeoutMs_ = 0;
    int notifyStartMs_ = 0;
    float standingLead_ = 0; // frames of lead that keep coming back (see recommendTimeSync)

    // Confirmed checksums of our own, newest last.
    static constexpr int ChecksumHistory = 16;
    int32_t checksumFrames_[ChecksumHistory];
    int32_t checksums_[ChecksumHistory] = {};
    int32_t nextChecksumFrame_ = 0;
    // Copies of the states behind those checksums, for the game's desync log: the saved states
    // themselves are reused long before a peer's checksum for them arrives.
    std::vector<unsigned char> checksumStates_[ChecksumHistory];
    bool desyncLogged_ = false; // the first differing frame tells the cause; later ones follow from it

    // Every player's confirmed input of the whole match, frame after frame (playerCount_ *
    // inputSize_ bytes each), for spectators, who start at frame 0 whenever they join.
    std::vector<uint8_t> history_;
    int32_t historyFrames_ = 0;
    SpectatorLink spectators_[GGPO_MAX_SPECTATORS];
    int spectatorTimeoutMs_ = 5000;

    // Figures for the statistics.
    int rollbacks_ = 0;
    int rollbackFrames_ = 0;
    int longestRollback_ = 0;
    int datagramsDropped_ = 0;
    int datagramsForged_ = 0;
    int datagramsUnsent_ = 0;

    bool isRemote(int player) const { return player >= 0 && player < playerCount_ && player != localPlayer_; }
    uint32_t now() { return transport_.now_ms(transport_.context); }
    int32_t confirmedFrame() const;
    void raise(GGPOEvent event);

    // Frames and rollbacks (p2p_session.cpp).
    void rollBackIfNeeded();
    void recordConfirmedChecksums();
    void compareChecksum(Peer& peer);
    void logDesync(int slot, int32_t frame);
    void dropPlayer(int player, int32_t frame);
    void recommendTimeSync();

    // The network (p2p_network.cpp).
    void poll();
    void receive(const uint8_t* data, int length, uint32_t ip, uint16_t port);
    void onSync(Peer& peer, const Message& message);
    void onInput(Peer& peer, const InputBody& body);
    void onQuality(Peer& peer, const Message& message);
    void send(Peer& peer, const Message& message);
    void sendInput(Peer& peer);
    void sendSyncRequest(Peer& peer);
    void runTimers(Peer& peer, uint32_t now);
    void checkSilence(Peer& peer, uint32_t now);
    void startRunningWhenSynchronized();

    // Spectators (p2p_spectators.cpp).
    static constexpr uint32_t WatchResendMs = 200;
    static constexpr uint32_t WatchKeepAliveMs = 200;
    // What one spectator may be sent per call of idle (about a frame): a backlog of minutes goes
    // out over many frames, and the players' own datagrams never wait behind it.
    static constexpr int WatchBytesPerFrame = 1024;
    // Frames sent beyond a spectator's ack at most, so a lossy link does not resend a flood.
    static constexpr int32_t WatchWindowFrames = 4096;
    GGPOErrorCode addSpectator(const GGPOPlayer& player, GGPOPlayerHandle* handle);
    GGPOErrorCode removeSpectator(GGPOPlayerHandle handle);
    GGPOErrorCode spectatorStats(GGPOPlayerHandle handle, GGPONetworkStats* stats);
    SpectatorLink* findSpectator(uint32_t ip, uint16_t port);
    void recordConfirmedInputs();
    void serveSpectators(uint32_t now);
    void receiveFromSpectator(SpectatorLink& link, const uint8_t* data, int length);
    // Sends frames from link.sentUpTo within `budget` bytes; answers the bytes sent.
    int sendWatchInputs(SpectatorLink& link, int budget, uint32_t now);
    bool sendToSpectator(SpectatorLink& link, const Message& message);
};

} // namespace rollback
