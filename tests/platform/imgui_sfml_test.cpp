/*
 * Drives the ImGui SFML binding against a default-constructed sf::RenderWindow that is never
 * opened, feeding hand-built sf::Event values through ProcessEvent and checking what reaches
 * ImGui's IO. The fixture creates a context in SetUp with Init and destroys it in TearDown with
 * Shutdown, so every TEST_F starts from fresh IO state. Update begins a frame and Render ends it.
 * Events processed before an Update are expected to show in the frame that Update opens.
 */
#include "platform/imgui_sfml.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

// The binding runs without an open window too: frames begin and end, nothing is drawn.
class ImGuiBinding : public ::testing::Test {
protected:
    sf::RenderWindow closed;

    // An ASSERT failing in SetUp keeps the test body from running, so no test touches ImGui
    // without a context.
    void SetUp() override { ASSERT_TRUE(ImGui::SFML::Init(closed, true)); }
    void TearDown() override { ImGui::SFML::Shutdown(); }

    void frame() {
        ImGui::SFML::Update(closed, sf::milliseconds(16));
        ImGui::SFML::Render(closed);
    }

    // Only the mouseButton member of the event union is filled, so type must be a button press or
    // release for that member to be the one read.
    static sf::Event mouse(sf::Event::EventType type, sf::Mouse::Button button, int x, int y) {
        sf::Event event{};
        event.type = type;
        event.mouseButton = {button, x, y};
        return event;
    }
};

TEST_F(ImGuiBinding, ClickWithinOneFrameIsSeenForAFrame) {
    ImGui::SFML::ProcessEvent(mouse(sf::Event::MouseButtonPressed, sf::Mouse::Left, 30, 40));
    ImGui::SFML::ProcessEvent(mouse(sf::Event::MouseButtonReleased, sf::Mouse::Left, 30, 40));
    // Press and release both arrive before this Update, yet IsMouseClicked still holds for this
    // frame, and MousePos takes the event's 30, 40.
    ImGui::SFML::Update(closed, sf::milliseconds(16));
    EXPECT_TRUE(ImGui::IsMouseClicked(ImGuiMouseButton_Left));
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 30);
    EXPECT_EQ(ImGui::GetIO().MousePos.y, 40);
    ImGui::SFML::Render(closed);
    // The next frame reports the release that was queued together with the press.
    ImGui::SFML::Update(closed, sf::milliseconds(16));
    EXPECT_TRUE(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
    ImGui::SFML::Render(closed);

    // A button held across frames is released on the frame its release arrives.
    ImGui::SFML::ProcessEvent(mouse(sf::Event::MouseButtonPressed, sf::Mouse::Right, 1, 1));
    frame();
    frame();
    // After two whole frames with no release, the right button still counts as down.
    EXPECT_TRUE(ImGui::GetIO().MouseDown[ImGuiMouseButton_Right]);
    ImGui::SFML::ProcessEvent(mouse(sf::Event::MouseButtonReleased, sf::Mouse::Right, 1, 1));
    // Checked straight after ProcessEvent, with no Update in between.
    EXPECT_FALSE(ImGui::GetIO().MouseDown[ImGuiMouseButton_Right]);
}

TEST_F(ImGuiBinding, KeysTextAndWheelReachImGui) {
    sf::Event key{};
    key.type = sf::Event::KeyPressed;
    key.key.code = sf::Keyboard::Backspace;
    key.key.control = true;
    ImGui::SFML::ProcessEvent(key);
    ImGuiIO& io = ImGui::GetIO();
    // KeysDown is indexed through KeyMap, so the check holds whatever key number the binding
    // assigns to Backspace; the event's control flag drives KeyCtrl.
    EXPECT_TRUE(io.KeysDown[io.KeyMap[ImGuiKey_Backspace]]);
    EXPECT_TRUE(io.KeyCtrl);
    key.type = sf::Event::KeyReleased;
    key.key.control = false;
    ImGui::SFML::ProcessEvent(key);
    EXPECT_FALSE(io.KeysDown[io.KeyMap[ImGuiKey_Backspace]]);
    EXPECT_FALSE(io.KeyCtrl);

    // Control characters come as key presses; only printable text is typed.
    for (sf::Uint32 c : {sf::Uint32('a'), sf::Uint32(8), sf::Uint32(127), sf::Uint32(0xE9)}) {
        sf::Event text{};
        text.type = sf::Event::TextEntered;
        text.text.unicode = c;
        ImGui::SFML::ProcessEvent(text);
    }
    // Of 'a', backspace (8), delete (127) and 0xE9, only the first and the last are queued, in
    // that order.
    ASSERT_EQ(io.InputQueueCharacters.Size, 2);
    EXPECT_EQ(io.InputQueueCharacters[0], 'a');
    EXPECT_EQ(io.InputQueueCharacters[1], 0xE9);

    sf::Event wheel{};
    wheel.type = sf::Event::MouseWheelScrolled;
    wheel.mouseWheelScroll.wheel = sf::Mouse::VerticalWheel;
    wheel.mouseWheelScroll.delta = 1.5f;
    ImGui::SFML::ProcessEvent(wheel);
    ImGui::SFML::ProcessEvent(wheel);
    wheel.mouseWheelScroll.wheel = sf::Mouse::HorizontalWheel;
    ImGui::SFML::ProcessEvent(wheel);
    // Vertical deltas add up within a frame, 1.5 + 1.5 giving 3, while the horizontal event goes
    // to MouseWheelH alone.
    EXPECT_EQ(io.MouseWheel, 3.f);
    EXPECT_EQ(io.MouseWheelH, 1.5f);
}

// No fixture here, so no context exists: each binding call before Init must return without
// touching ImGui, and Shutdown with nothing to shut down leaves the context null.
TEST(ImGuiBindingLifetime, CallsOutsideInitAndShutdownDoNothing) {
    sf::RenderWindow closed;
    sf::Event event{};
    event.type = sf::Event::TextEntered;
    event.text.unicode = 'a';
    ImGui::SFML::ProcessEvent(event);
    ImGui::SFML::Update(closed, sf::Time::Zero);
    ImGui::SFML::Render(closed);
    ImGui::SFML::Shutdown();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_FALSE(ImGui::SFML::FrameBegun());

    // Update twice without Render ends the first frame instead of nesting a second.
    ASSERT_TRUE(ImGui::SFML::Init(closed, false));
    ImGui::SFML::Update(closed, sf::Time::Zero);
    ImGui::SFML::Update(closed, sf::Time::Zero);
    // A frame count of 2 shows the second Update closed the first frame and opened another; one
    // Render then leaves no frame begun.
    EXPECT_EQ(ImGui::GetFrameCount(), 2);
    ImGui::SFML::Render(closed);
    EXPECT_FALSE(ImGui::SFML::FrameBegun());
    ImGui::SFML::Shutdown();
}
} // namespace
