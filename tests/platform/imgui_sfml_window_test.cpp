#include "input/input_interpreter.h"
#include "platform/imgui_sfml.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/Sleep.hpp>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/x11_probe.h"

namespace {

class ImGuiOnWindow : public ::testing::Test {
protected:
    char field[64] = {};
    ImVec2 fieldMin;
    ImVec2 fieldMax;

    void SetUp() override {
        g::save.width = 640;
        g::save.height = 480;
        g::save.displayMode = DisplayMode::Window;
        g::save.vsync = false;
        if (!g::video.isOpen())
            g::video.init("ImGui test");
        else
            g::video.reload();
        ASSERT_TRUE(g::video.isOpen());
        // A field focused by an earlier test lets go of the keyboard after a frame without it.
        ASSERT_TRUE(framesUntil([] {}, [] { return !ImGui::GetIO().WantCaptureKeyboard; }));
    }
    void TearDown() override {
        if (g::video.imguiFrameOpen) g::video.display();
    }

    // One lobby-like window holding a text field; focusing it gives it the keyboard.
    void issueField(bool focus) {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 120));
        ImGui::Begin("Lobby", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##name", field, sizeof(field));
        fieldMin = ImGui::GetItemRectMin();
        fieldMax = ImGui::GetItemRectMax();
        ImGui::End();
    }

    // Runs frame-loop iterations until the condition holds or about two seconds pass.
    bool framesUntil(const std::function<void()>& draw, const std::function<bool()>& done) {
        for (int i = 0; i < 120; ++i) {
            g::input.pollEvents();
            g::video.clear();
            draw();
            g::video.display();
            if (done()) return true;
            sf::sleep(sf::milliseconds(10));
        }
        return false;
    }

    static sf::Image capture() {
        sf::Texture texture;
        texture.create(g::video.getSize().x, g::video.getSize().y);
        texture.update(g::video);
        return texture.copyToImage();
    }

    static std::string windowId() {
        return std::to_string(static_cast<unsigned long>(g::video.getSystemHandle()));
    }
};

TEST_F(ImGuiOnWindow, TextFieldIsDrawnOverTheGameAndTheGameDrawsOnAfterwards) {
    // Two frames: typed characters reach the field through the binding.
    for (int frame = 0; frame < 2; ++frame) {
        g::video.clear();
        issueField(frame == 0);
        g::video.display();
    }
    for (const char c : std::string("WWWWWWWW")) {
        sf::Event text{};
        text.type = sf::Event::TextEntered;
        text.text.unicode = static_cast<sf::Uint32>(c);
        ImGui::SFML::ProcessEvent(text);
    }

    g::video.clear();
    sf::RectangleShape red(sf::Vector2f(640, 240));
    red.setFillColor(sf::Color::Red);
    g::video.draw(red);
    issueField(false);
    ImGui::SFML::Render(g::video);
    g::video.imguiFrameOpen = false;
    // SFML's view and states must be as before ImGui drew.
    sf::RectangleShape green(sf::Vector2f(40, 40));
    green.setPosition(580, 420);
    green.setFillColor(sf::Color::Green);
    g::video.draw(green);
    const sf::Image image = capture();
    g::video.display();

    EXPECT_STREQ(field, "WWWWWWWW");
    EXPECT_EQ(image.getPixel(50, 50), sf::Color::Red);
    EXPECT_EQ(image.getPixel(600, 440), sf::Color::Green);
    EXPECT_EQ(image.getPixel(600, 300), sf::Color::Black);

    // The window's dark background covers the red; the field's frame is blue over it.
    const sf::Color background = image.getPixel(380, 200);
    EXPECT_LT(background.r, 80);
    ASSERT_GT(fieldMax.x - fieldMin.x, 20);
    const sf::Color frame =
        image.getPixel(static_cast<unsigned>(fieldMax.x - 5), static_cast<unsigned>(fieldMin.y + 2));
    EXPECT_GT(frame.b, frame.r + 20);
    // The typed text shows as light pixels inside the field.
    int light = 0;
    for (unsigned y = static_cast<unsigned>(fieldMin.y); y < static_cast<unsigned>(fieldMax.y); ++y)
        for (unsigned x = static_cast<unsigned>(fieldMin.x); x < static_cast<unsigned>(fieldMax.x); ++x) {
            const sf::Color c = image.getPixel(x, y);
            light += c.r > 200 && c.g > 200 && c.b > 200;
        }
    EXPECT_GT(light, 30);
}

TEST_F(ImGuiOnWindow, FocusedTextFieldWithholdsKeysAndTheCloseRequest) {
    // Control: without ImGui wanting input, a real X key press reaches the game.
    xprobe::run("xdotool key --window " + windowId() + " q");
    EXPECT_TRUE(framesUntil([] {}, [] { return g::input.pressed(8, sf::Keyboard::Q); }));

    bool focus = true;
    auto drawField = [&] {
        issueField(focus);
        focus = false;
    };
    ASSERT_TRUE(framesUntil(drawField, [] { return ImGui::GetIO().WantCaptureKeyboard; }));

    xprobe::run("xdotool key --window " + windowId() + " x");
    ASSERT_TRUE(xprobe::requestClose(static_cast<unsigned long>(g::video.getSystemHandle())));
    bool keySeen = false;
    // The field receiving the key proves the events arrived; the game saw none of them.
    EXPECT_TRUE(framesUntil(drawField, [&] {
        keySeen = keySeen || g::input.pressed(8, sf::Keyboard::X) || g::input.held(8, sf::Keyboard::X);
        return std::strchr(field, 'x') != nullptr;
    }));
    for (int i = 0; i < 10; ++i) {
        g::input.pollEvents();
        g::video.clear();
        drawField();
        g::video.display();
    }
    EXPECT_FALSE(keySeen);
    EXPECT_TRUE(g::video.isOpen());

    // Once the field is gone ImGui lets go of the keyboard, and the close request is honoured.
    ASSERT_TRUE(framesUntil([] {}, [] { return !ImGui::GetIO().WantCaptureKeyboard; }));
    ASSERT_TRUE(xprobe::requestClose(static_cast<unsigned long>(g::video.getSystemHandle())));
    EXPECT_TRUE(framesUntil([] {}, [] { return !g::video.isOpen(); }));
}
} // namespace
