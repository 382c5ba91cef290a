#pragma once
// The one game window: a render window that also carries the world camera and hosts the
// Dear ImGui frame. Every screen loop draws on it between clear() and display().

#include "platform/math.h"
#include "platform/service_slot.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/System/Clock.hpp>

#include <string>

namespace DisplayMode {
enum : int { Window, Fullscreen, Borderless, Total };
extern const char* const String[Total + 1];
} // namespace DisplayMode

class RenderInstance : public sf::RenderWindow {
public:
    bool imguiFrameOpen = false;
    sf::Clock frameClock;
    std::string title;
    Camera camera;

    RenderInstance() = default;
    ~RenderInstance() override;

    void init(std::string title);
    void reload();
    // The window's size in pixels, as the geometry reads it.
    Vector2 pixelSize() const;
    void clear();
    void display();
};

// Whether a connection to the display can be opened, so that the window can be built.
bool displayAvailable();

namespace g {
extern ServiceSlot<RenderInstance> videoSlot;
extern RenderInstance& video;
} // namespace g
