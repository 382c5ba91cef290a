#pragma once
// A session on one machine that proves the game replays the same: after every frame it loads the
// state of a few frames back, re-simulates them with the same inputs and compares the checksums
// the save callback reports with those of the first run. A difference is a desync event.

#include "player_inputs.h"
#include "saved_states.h"
#include "session.h"

#include <string>

namespace rollback {

class SyncTestSession final : public GGPOSession {
public:
    SyncTestSession(const GGPOSessionCallbacks& callbacks, const char* game, int players, int inputSize,
                    int checkDistance);

    GGPOErrorCode addPlayer(const GGPOPlayer& player, GGPOPlayerHandle* handle) override;
    GGPOErrorCode addLocalInput(GGPOPlayerHandle player, const void* values, int size) override;
    GGPOErrorCode synchronizeInput(void* values, int size, int* disconnectFlags) override;
    GGPOErrorCode advanceFrame() override;

private:
    static constexpr int History = SavedStates::Capacity;

    GGPOSessionCallbacks callbacks_;
    std::string game_;
    int playerCount_;
    int inputSize_;
    int checkDistance_;
    bool added_[MaxPlayers] = {};
    bool started_ = false;
    bool inRollback_ = false;
    int32_t frame_ = 0;
    SavedStates saved_;
    uint8_t current_[MaxPlayers][MaxInputBytes] = {};
    // Inputs and first-run checksums by frame, for the re-simulation.
    uint8_t inputs_[History][MaxPlayers][MaxInputBytes] = {};
    int32_t checksums_[History] = {};
    int32_t lastDesyncFrame_ = -1;

    void verify();
};

} // namespace rollback
