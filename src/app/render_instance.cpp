#include "app/render_instance.h"

#include "app/globals.h"
#include "platform/imgui_sfml.h"

#include <SFML/Window/VideoMode.hpp>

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
}
