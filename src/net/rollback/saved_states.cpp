/*
 * Keeps the game's saved state blocks in ring slots indexed by frame modulo Capacity, so frame 3
 * and frame 19 share a slot and the later save frees the earlier block before taking it.
 */
#include "saved_states.h"

namespace rollback {

void SavedStates::release(Slot& s) {
    if (s.buffer && callbacks_.free_buffer) callbacks_.free_buffer(s.buffer);
    // Resetting frame to -1 makes has() false for the slot and keeps a second release from freeing
    // the block again.
    s = Slot();
}

void SavedStates::save(int32_t frame) {
    Slot& s = slot(frame);
    release(s);
    unsigned char* buffer = nullptr;
    int length = 0;
    int checksum = 0;
    if (callbacks_.save_game_state) callbacks_.save_game_state(&buffer, &length, &checksum, frame);
    s.frame = frame;
    s.buffer = buffer;
    s.length = length;
    s.checksum = checksum;
}

bool SavedStates::load(int32_t frame) {
    if (!has(frame)) return false;
    Slot& s = slot(frame);
    if (callbacks_.load_game_state) callbacks_.load_game_state(s.buffer, s.length);
    return true;
}

const unsigned char* SavedStates::block(int32_t frame, int* length) const {
    if (!has(frame)) return nullptr;
    const Slot& s = slot(frame);
    if (length) *length = s.length;
    return s.buffer;
}

void SavedStates::clear() {
    for (Slot& s : slots_)
        release(s);
}

} // namespace rollback
