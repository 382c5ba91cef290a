#pragma once
// A spectator's session: it asks one peer of a running match for the match and plays the
// confirmed inputs that peer serves, from frame 0, so it reaches exactly the players' states
// without ever predicting, rolling back or sending anything the players play. How far behind it
// watches is the game's choice: the stats tell how many frames are waiting.

#include "counter_guard.h"
#include "datagram_tag.h"
#include "protocol.h"
#include "session.h"

#include <string>
#include <vector>

namespace rollback {

class SpectatorSession final : public GGPOSession {
public:
    SpectatorSession(const GGPOSessionCallbacks& callbacks, const char* game, int players, int inputSize,
                     const GGPOTransport& transport, uint32_t hostIp, uint16_t hostPort);
    ~SpectatorSession() override;

    GGPOErrorCode addPlayer(const GGPOPlayer&, GGPOPlayerHandle*) override {
        return GGPO_ERRORCODE_INVALID_REQUEST;
    }
    GGPOErrorCode addLocalInput(GGPOPlayerHandle, const void*, int) override {
        return GGPO_ERRORCODE_INVALID_REQUEST;
    }
    GGPOErrorCode synchronizeInput(void* values, int size, int* disconnectFlags) override;
    GGPOErrorCode advanceFrame() override;
    GGPOErrorCode idle() override;
    GGPOErrorCode setDisconnectTimeout(int ms) override;
    GGPOErrorCode getNetworkStats(GGPOPlayerHandle player, GGPONetworkStats* stats) override;
    GGPOErrorCode setMatchKey(const void* key, int length) override;
    GGPOErrorCode getTransport(GGPOTransport* transport) override;
    GGPOErrorCode setTransport(const GGPOTransport& transport) override;

private:
    // Asks again this often while nothing new comes; acks new frames on the next idle.
    static constexpr uint32_t AskMs = 100;
    static constexpr int MaxReadsPerPoll = 256;
    static constexpr int UdpIpHeaderBytes = 28;

    GGPOSessionCallbacks callbacks_;
    std::string game_;
    int playerCount_;
    int inputSize_;
    GGPOTransport transport_;
    uint32_t hostIp_;
    uint16_t hostPort_;
    uint32_t magic_;
    uint32_t hostMagic_ = 0;
    DatagramTag tag_;
    uint32_t sentCounter_ = 0;
    CounterGuard counters_;

    // Every frame received so far (playerCount_ * inputSize_ bytes each) and the serving peer's
    // confirmed frame, as it last said.
    std::vector<uint8_t> inputs_;
    int32_t received_ = 0;
    int32_t head_ = 0;
    uint8_t disconnectedMask_ = 0;
    int32_t disconnectFrame_[MaxPlayers] = {};
    int32_t frame_ = 0;
    bool running_ = false;
    bool heardFrom_ = false;
    bool disconnected_ = false;
    int disconnectTimeoutMs_ = 5000;
    uint32_t startMs_ = 0;
    uint32_t lastReceivedMs_ = 0;
    uint32_t lastAskMs_ = 0;
    int32_t ackSent_ = -1;
    bool askedOnce_ = false;
    uint64_t bytesSent_ = 0;
    uint64_t bytesReceived_ = 0;
    int datagramsDropped_ = 0;
    int datagramsForged_ = 0;
    int datagramsUnsent_ = 0;

    uint32_t now() { return transport_.now_ms(transport_.context); }
    void raise(GGPOEvent event);
    void receive(const uint8_t* data, int length);
    void onInputs(const WatchBody& body);
    void ask(uint32_t now);
};

} // namespace rollback
