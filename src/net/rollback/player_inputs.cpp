#include "player_inputs.h"

#include <algorithm>

namespace rollback {

bool PlayerInputs::add(int32_t frame, const uint8_t* input) {
    if (frame != lastFrame_ + 1 || frame >= disconnectFrame_) return false;
    Slot& s = slot(frame);
    if (s.frame == frame && s.predicted && std::memcmp(s.input, input, inputSize_) != 0)
        firstIncorrect_ = std::min(firstIncorrect_, frame);
    s.frame = frame;
    s.predicted = false;
    std::memcpy(s.input, input, inputSize_);
    lastFrame_ = frame;
    return true;
}

void PlayerInputs::get(int32_t frame, uint8_t* out) {
    if (frame >= disconnectFrame_) {
        std::memset(out, 0, inputSize_);
        return;
    }
    if (frame <= lastFrame_) {
        std::memcpy(out, slot(frame).input, inputSize_);
        return;
    }
    // Repeat the masked bits of the last real input: a held direction is likely held on,
    // while a press bit repeated would be a wrong guess on every frame.
    uint8_t guess[MaxInputBytes] = {};
    if (lastFrame_ >= 0) {
        const uint8_t* last = slot(lastFrame_).input;
        for (int i = 0; i < inputSize_; i++)
            guess[i] = last[i] & mask_[i];
    }
    Slot& s = slot(frame);
    s.frame = frame;
    s.predicted = true;
    std::memcpy(s.input, guess, inputSize_);
    std::memcpy(out, guess, inputSize_);
}

void PlayerInputs::disconnectAt(int32_t frame, int32_t currentFrame) {
    frame = std::max<int32_t>(0, std::min({frame, disconnectFrame_, lastFrame_ + 1}));
    if (frame == disconnectFrame_) return;
    disconnectFrame_ = frame;
    lastFrame_ = std::min(lastFrame_, frame - 1);
    // Frames already simulated from here on used the player's input; they all become zero.
    if (frame < currentFrame) firstIncorrect_ = std::min(firstIncorrect_, frame);
}

} // namespace rollback
