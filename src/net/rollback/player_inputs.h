#pragma once
// One player's inputs as the session knows them: the real ones received (or added locally) in
// frame order, predictions for the frames still missing, and the first frame whose prediction
// turned out wrong, which is where the next rollback starts.

#include "protocol.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace rollback {

class PlayerInputs {
public:
    // Frames remembered; must cover the prediction window, the frame delay and what is in flight.
    static constexpr int Capacity = 128;
    static constexpr int32_t Never = INT32_MAX;

    void reset(int inputSize) {
        *this = PlayerInputs();
        inputSize_ = inputSize;
        std::memset(mask_, 0xFF, sizeof mask_);
    }
    void setPredictionMask(const uint8_t* mask) { std::memcpy(mask_, mask, inputSize_); }

    // The last frame with a real input; -1 before the first.
    int32_t lastFrame() const { return lastFrame_; }
    // First frame from which the player is dropped and its input is all zero.
    int32_t disconnectFrame() const { return disconnectFrame_; }
    bool disconnected() const { return disconnectFrame_ != Never; }
    // Every frame up to this one is known for sure (real, or zero after a drop).
    int32_t confirmedFrame() const { return disconnected() ? INT32_MAX - 1 : lastFrame_; }

    // Adds the real input of frame lastFrame() + 1. Answers false for any other frame.
    bool add(int32_t frame, const uint8_t* input);
    // The input to simulate `frame` with: real, zero after a drop, else a prediction, which is
    // remembered so that the real input can prove it wrong later.
    void get(int32_t frame, uint8_t* out);
    // Drops the player from `frame` on (never later than already dropped, nor after the last
    // real input + 1). Frames from there that were simulated with other input need a rollback.
    void disconnectAt(int32_t frame, int32_t currentFrame);

    // The earliest frame simulated with a wrong input, or Never.
    int32_t firstIncorrectFrame() const { return firstIncorrect_; }
    void clearIncorrect() { firstIncorrect_ = Never; }
    const uint8_t* realInput(int32_t frame) const { return slot(frame).input; }

private:
    struct Slot {
        int32_t frame = -1;
        bool predicted = false; // `input` holds the prediction used, not the real input
        uint8_t input[MaxInputBytes] = {};
    };
    Slot slots_[Capacity];
    int inputSize_ = 0;
    int32_t lastFrame_ = -1;
    int32_t disconnectFrame_ = Never;
    int32_t firstIncorrect_ = Never;
    uint8_t mask_[MaxInputBytes];

    Slot& slot(int32_t frame) { return slots_[frame % Capacity]; }
    const Slot& slot(int32_t frame) const { return slots_[frame % Capacity]; }
};

} // namespace rollback
