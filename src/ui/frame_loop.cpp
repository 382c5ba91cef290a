#include "ui/frame_loop.h"

#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <chrono>

bool FrameLoop::run(const std::function<bool()>& frame, Events events) {
    while (g::video.isOpen()) {
        if (events == Events::All)
            g::input.pollEvents();
        else
            g::input.pollGameEvents();
        g::video.clear();
        const bool stay = frame();
        g::video.display();
        // What start-up left for later loads between shown frames, a few milliseconds at a time.
        g::save.loadPending(std::chrono::milliseconds(6));
        if (!stay) break;
    }
    return g::video.isOpen();
}
