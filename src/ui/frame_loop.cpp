#include "ui/frame_loop.h"

#include "input/input_interpreter.h"
#include "services/render_instance.h"

bool FrameLoop::run(const std::function<bool()>& frame, Events events) {
    while (g::video.isOpen()) {
        if (events == Events::All)
            g::input.pollEvents();
        else
            g::input.pollGameEvents();
        g::video.clear();
        const bool stay = frame();
        g::video.display();
        if (!stay) break;
    }
    return g::video.isOpen();
}
