#pragma once
// The one game window: a render window that also carries the world camera and hosts the
// Dear ImGui frame. Every screen loop draws on it between clear() and display().

#include "app/math.h"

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
    void clear();
    void display();
};
