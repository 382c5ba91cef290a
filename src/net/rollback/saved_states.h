#pragma once
// The game's state blocks for the last frames, made by its save callback and handed back to its
// free callback when a slot is reused or the session ends, so that none is lost or freed twice.

#include "rollback.h"

#include <cstdint>

namespace rollback {

class SavedStates {
public:
    // Covers the prediction window plus the frame being played and one spare.
    static constexpr int Capacity = GGPO_MAX_PREDICTION_FRAMES + 8;

    explicit SavedStates(const GGPOSessionCallbacks& callbacks) : callbacks_(callbacks) {}
    ~SavedStates() { clear(); }
    SavedStates(const SavedStates&) = delete;
    SavedStates& operator=(const SavedStates&) = delete;

    // Saves the game's current state as the state at the start of `frame`.
    void save(int32_t frame);
    // Loads the state saved for `frame`; false when it is no longer (or not yet) kept.
    bool load(int32_t frame);
    bool has(int32_t frame) const { return frame >= 0 && slot(frame).frame == frame; }
    int32_t checksum(int32_t frame) const { return slot(frame).checksum; }
    // The block saved for `frame` and its length; null when it is not kept.
    const unsigned char* block(int32_t frame, int* length) const;
    void clear();

private:
    struct Slot {
        int32_t frame = -1;
        unsigned char* buffer = nullptr;
        int length = 0;
        int checksum = 0;
    };
    const GGPOSessionCallbacks& callbacks_;
    Slot slots_[Capacity];

    Slot& slot(int32_t frame) { return slots_[frame % Capacity]; }
    const Slot& slot(int32_t frame) const { return slots_[frame % Capacity]; }
    void release(Slot& s);
};

} // namespace rollback
