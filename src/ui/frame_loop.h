#pragma once
// The loop every screen runs on the one window: each turn is one displayed frame (the frame-rate
// limit of 60 paces it). The events are read, the window cleared, the screen's `frame` updates and
// draws, and the window shows the result.

#include <functional>

namespace FrameLoop {
enum class Events {
    All,     // Dear ImGui sees the events first and keeps what its widgets capture
    GameOnly // screens without Dear ImGui widgets: every event goes to the game
};

// Runs until `frame` answers false (that frame is still shown) or the window closes. Answers
// whether the window is still open.
bool run(const std::function<bool()>& frame, Events events = Events::All);
} // namespace FrameLoop
