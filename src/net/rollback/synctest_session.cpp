/*
 * Drives a sync test on one machine. addPlayer takes only local players, and the first
 * addLocalInput starts the game and saves frame 0. synchronizeInput records each frame's inputs in
 * a ring of History slots, and advanceFrame saves the new state and stores its checksum. After
 * each normal frame, verify loads the state checkDistance_ frames back and replays it through
 * advance_frame. During that replay, synchronizeInput serves the recorded inputs, and advanceFrame
 * compares checksums instead of storing them.
 */
#include "synctest_session.h"

#include <cstring>

namespace rollback {

SyncTestSession::SyncTestSession(const GGPOSessionCallbacks& callbacks, const char* game, int players,
                                 int inputSize, int checkDistance)
    : callbacks_(callbacks), game_(game ? game : ""), playerCount_(players), inputSize_(inputSize),
      checkDistance_(checkDistance), saved_(callbacks_) {}

GGPOErrorCode SyncTestSession::addPlayer(const GGPOPlayer& player, GGPOPlayerHandle* handle) {
    const int index = player.player_num - 1;
    if (index < 0 || index >= playerCount_) return GGPO_ERRORCODE_PLAYER_OUT_OF_RANGE;
    if (player.type != GGPO_PLAYERTYPE_LOCAL) return GGPO_ERRORCODE_UNSUPPORTED;
    // No player can be added once the first input has started the game.
    if (added_[index] || started_) return GGPO_ERRORCODE_INVALID_REQUEST;
    added_[index] = true;
    *handle = player.player_num;
    return GGPO_OK;
}

GGPOErrorCode SyncTestSession::addLocalInput(GGPOPlayerHandle player, const void* values, int size) {
    if (inRollback_) return GGPO_ERRORCODE_IN_ROLLBACK;
    const int index = player - 1;
    if (index < 0 || index >= playerCount_ || !added_[index]) return GGPO_ERRORCODE_INVALID_PLAYER_HANDLE;
    if (!values || size != inputSize_) return GGPO_ERRORCODE_INVALID_REQUEST;
    if (!started_) {
        started_ = true;
        if (callbacks_.begin_game) callbacks_.begin_game(game_.c_str());
        saved_.save(0);
        checksums_[0] = saved_.checksum(0);
    }
    std::memcpy(current_[index], values, inputSize_);
    return GGPO_OK;
}

GGPOErrorCode SyncTestSession::synchronizeInput(void* values, int size, int* disconnectFlags) {
    if (!started_) return GGPO_ERRORCODE_NOT_SYNCHRONIZED;
    if (!values || size < inputSize_ * playerCount_) return GGPO_ERRORCODE_INVALID_REQUEST;
    // Frames that are History apart share a slot, so only the most recent History frames can be
    // replayed.
    uint8_t(&frameInputs)[MaxPlayers][MaxInputBytes] = inputs_[frame_ % History];
    if (!inRollback_) std::memcpy(frameInputs, current_, sizeof current_);
    for (int i = 0; i < playerCount_; i++)
        std::memcpy(static_cast<uint8_t*>(values) + i * inputSize_, frameInputs[i], inputSize_);
    if (disconnectFlags) *disconnectFlags = 0;
    return GGPO_OK;
}

GGPOErrorCode SyncTestSession::advanceFrame() {
    if (!started_) return GGPO_ERRORCODE_NOT_SYNCHRONIZED;
    frame_++;
    saved_.save(frame_);
    if (inRollback_) {
        const int32_t first = checksums_[frame_ % History];
        const int32_t again = saved_.checksum(frame_);
        // Each frame is reported at most once, and only if it is later than the last frame
        // reported.
        if (first != again && frame_ > lastDesyncFrame_) {
            lastDesyncFrame_ = frame_;
            GGPOEvent event{};
            event.code = GGPO_EVENTCODE_DESYNC;
            event.u.desync.frame = frame_;
            event.u.desync.player = GGPO_INVALID_HANDLE;
            event.u.desync.local_checksum = first;
            event.u.desync.remote_checksum = again;
            if (callbacks_.on_event) callbacks_.on_event(&event);
        }
        return GGPO_OK;
    }
    checksums_[frame_ % History] = saved_.checksum(frame_);
    verify();
    return GGPO_OK;
}

void SyncTestSession::verify() {
    const int32_t target = frame_;
    const int32_t from = target - checkDistance_;
    // No replay happens in the first checkDistance_ frames, or when that state is no longer held.
    if (from < 0 || !saved_.load(from)) return;
    inRollback_ = true;
    frame_ = from;
    for (int i = 0; i < checkDistance_ && frame_ < target; i++)
        callbacks_.advance_frame(0);
    inRollback_ = false;
    frame_ = target;
}

} // namespace rollback
