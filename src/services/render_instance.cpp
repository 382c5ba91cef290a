#include "services/render_instance.h"

#include "platform/imgui_sfml.h"
#include "services/save.h"
#include "services/paths.h"

#include <SFML/OpenGL.hpp>
#include <SFML/Window/Context.hpp>
#include <SFML/Window/VideoMode.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

const char* const DisplayMode::String[DisplayMode::Total + 1] = {"Window", "Fullscreen", "Borderless",
                                                                 "Total"};

namespace {
sf::Uint32 styleOf(int displayMode) {
    switch (displayMode) {
    case DisplayMode::Window:
        return sf::Style::Close;
    case DisplayMode::Borderless:
        return sf::Style::None;
    default:
        // Fullscreen, and any value a hand-edited settings file may hold.
        return sf::Style::Fullscreen;
    }
}
// The largest window side the graphics driver can draw into: a window past its largest viewport
// or texture crashes some drivers on the first frame.
unsigned largestWindowSide() {
    static const unsigned largest = [] {
        const sf::Context context;
        GLint viewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        GLint texture = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
        const GLint side = std::min({viewport[0], viewport[1], texture});
        // A driver that answers nothing leaves the 16-bit limit of the window system.
        return side > 0 ? static_cast<unsigned>(side) : 32767u;
    }();
    return largest;
}

// Keeps a window size the driver can show; any other falls back to the default size.
void checkWindowSize() {
    const unsigned largest = largestWindowSide();
    const auto fits = [largest](int32_t side) { return side > 0 && static_cast<unsigned>(side) <= largest; };
    if (fits(g::save.width) && fits(g::save.height)) return;
    const int32_t width = g::save.width;
    const int32_t height = g::save.height;
    g::save.setDefaultWindowSize();
    g::save.width = std::min(g::save.width, static_cast<int32_t>(largest));
    g::save.height = std::min(g::save.height, static_cast<int32_t>(largest));
    std::cerr << Paths::saveFile("video.json").string() << ": a window of " << width << " x " << height
              << " is beyond what the graphics driver can show (" << largest << " pixels a side); using "
              << g::save.width << " x " << g::save.height << "\n";
}
} // namespace

RenderInstance::~RenderInstance() {
    close();
    ImGui::SFML::Shutdown();
}

void RenderInstance::init(std::string windowTitle) {
    title = std::move(windowTitle);
    reload();
    ImGui::SFML::Init(*this, true);
}

void RenderInstance::reload() {
    if (isOpen()) close();
    checkWindowSize();
    const auto width = static_cast<unsigned>(g::save.width);
    const auto height = static_cast<unsigned>(g::save.height);
    const sf::Uint32 style = styleOf(g::save.displayMode);
    create(sf::VideoMode(width, height, 32), title, style);
    // The media library centres a new window vertically against the desktop's width, which
    // pushes a desktop-sized borderless window half off the screen: centre it ourselves.
    if (isOpen() && style != sf::Style::Fullscreen) {
        const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
        setPosition({(static_cast<int>(desktop.width) - static_cast<int>(width)) / 2,
                     (static_cast<int>(desktop.height) - static_cast<int>(height)) / 2});
    }
    // Full screen may fall back to another mode than the one asked for; the camera follows the
    // window as it really is, one world unit per pixel.
    const sf::Vector2u size = isOpen() ? getSize() : sf::Vector2u(width, height);
    camera = Camera{0, 0, static_cast<float>(size.x), static_cast<float>(size.y)};
    setVerticalSyncEnabled(g::save.vsync);
    // Every duration in the game is counted in frames, so the limit holds with v-sync too.
    setFramerateLimit(60);
    setKeyRepeatEnabled(false);
}

Vector2 RenderInstance::pixelSize() const {
    const sf::Vector2u size = getSize();
    return {static_cast<float>(size.x), static_cast<float>(size.y)};
}

void RenderInstance::clear() {
    if (!imguiFrameOpen) {
        ImGui::SFML::Update(*this, frameClock.restart());
        imguiFrameOpen = true;
    }
    sf::RenderWindow::clear(sf::Color(0, 0, 0, 255));
}

void RenderInstance::display() {
    if (imguiFrameOpen) {
        ImGui::SFML::Render(*this);
        imguiFrameOpen = false;
    }
    sf::RenderWindow::display();
    // Start-up measurements run the game to its first shown frame and not a frame further; the
    // teardown is not part of what a player waits for.
    static const bool exitAfterFirstFrame = std::getenv("SKIRMORA_EXIT_AFTER_FIRST_FRAME") != nullptr;
    if (exitAfterFirstFrame) {
        glFinish();
        std::_Exit(0);
    }
}

// The media library opens the X display when the window is built and
// aborts the process when that connection fails. On a loaded machine a display server that is
// there can refuse a connection for a moment (seen as test processes dying at start), so the
// library's calls to XOpenDisplay come here and try again for up to a second first.
//
// The game keeps the connection that displayAvailable() opened and hands it to every later
// opening of the default display: the media library opens and closes one for each query (the
// video modes, then the window), and on a loaded machine the display server takes tens of
// milliseconds to accept each, all before the first frame.
struct _XDisplay;
namespace {
_XDisplay* kept = nullptr;
}
extern "C" _XDisplay* XOpenDisplay(const char* name) {
    if (name == nullptr && kept != nullptr) return kept;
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

extern "C" int XCloseDisplay(_XDisplay* display) {
    // The kept connection lives as long as the game.
    if (display == kept) return 0;
    using Close = int (*)(_XDisplay*);
    static const Close close = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "XCloseDisplay"));
    return close != nullptr ? close(display) : 0;
}

bool displayAvailable() {
    if (kept == nullptr) kept = XOpenDisplay(nullptr);
    return kept != nullptr;
}

namespace g {
ServiceSlot<RenderInstance> videoSlot;
RenderInstance& video = videoSlot.object();
} // namespace g
