#include "app/globals.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// The media library opens the X display when the window below is built, before main, and
// aborts the process when that connection fails. On a loaded machine a display server that is
// there can refuse a connection for a moment (seen as test processes dying at start), so the
// library's calls to XOpenDisplay come here and try again for up to a second first.
struct _XDisplay;
extern "C" _XDisplay* XOpenDisplay(const char* name) {
    using Open = _XDisplay* (*)(const char*);
    static const Open open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
    if (open == nullptr) return nullptr;
    _XDisplay* display = open(name);
    // Without a display named anywhere there is nothing to wait for.
    const char* named = name != nullptr ? name : std::getenv("DISPLAY");
    for (int attempt = 0; display == nullptr && named != nullptr && *named != '\0' && attempt < 20;
         attempt++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display = open(name);
    }
    return display;
}

namespace g {
SaveManager save;
AudioManager audio;
RenderInstance video;
InputInterpreter input;
} // namespace g
