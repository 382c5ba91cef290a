#pragma once
// Looks at a window the way a window manager does (its Motif hints, override-redirect) and sends
// it the close request a window manager sends. Properties come from the X command-line tools;
// the close request needs Xlib, which is loaded at run time because the test binaries do not link
// it and its header clashes with our Screen namespace.

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace xprobe {

// Standard output of a shell command (stderr dropped).
inline std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    std::array<char, 512> chunk;
    size_t read = 0;
    while ((read = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), read);
    pclose(pipe);
    return output;
}

// The items of _MOTIF_WM_HINTS (flags, functions, decorations, ...); empty when absent.
inline std::vector<unsigned long> motifHints(unsigned long window) {
    std::vector<unsigned long> items;
    const std::string text = run("xprop -id " + std::to_string(window) + " _MOTIF_WM_HINTS");
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return items;
    std::stringstream list(text.substr(equals + 1));
    std::string item;
    while (std::getline(list, item, ','))
        items.push_back(std::stoul(item, nullptr, 16));
    return items;
}

constexpr unsigned long MotifFunctionClose = 1ul << 5;

inline bool overrideRedirect(unsigned long window) {
    return run("xwininfo -id " + std::to_string(window)).find("Override Redirect State: yes") !=
           std::string::npos;
}

// What a window manager sends when the user clicks the close button: a WM_PROTOCOLS client
// message naming WM_DELETE_WINDOW. The event layout is Xlib's XClientMessageEvent. The display is
// the one named by the environment unless given.
inline bool requestClose(unsigned long window, const char* displayName = nullptr) {
    struct ClientMessage {
        int type;
        unsigned long serial;
        int sendEvent;
        void* display;
        unsigned long window;
        unsigned long messageType;
        int format;
        long data[5];
    };
    union Event {
        ClientMessage client;
        long pad[24];
    };
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SendEvent = int (*)(void*, unsigned long, int, long, Event*);
    using Sync = int (*)(void*, int);
    const auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(library, "XCloseDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom>(dlsym(library, "XInternAtom"));
    const auto sendEvent = reinterpret_cast<SendEvent>(dlsym(library, "XSendEvent"));
    const auto sync = reinterpret_cast<Sync>(dlsym(library, "XSync"));
    bool sent = false;
    void* display = openDisplay ? openDisplay(displayName) : nullptr;
    if (display && closeDisplay && internAtom && sendEvent && sync) {
        Event event;
        std::memset(&event, 0, sizeof(event));
        event.client.type = 33; // ClientMessage
        event.client.window = window;
        event.client.messageType = internAtom(display, "WM_PROTOCOLS", 0);
        event.client.format = 32;
        event.client.data[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", 0));
        sent = sendEvent(display, window, 0, 0, &event) != 0;
        sync(display, 0);
        closeDisplay(display);
    }
    dlclose(library);
    return sent;
}

} // namespace xprobe
