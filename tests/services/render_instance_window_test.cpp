/*
 * Checks the global window `g::video` against the video settings in `g::save`. `setVideo` writes
 * those settings and `reload` rebuilds the window from them. The checks cover the window's size,
 * camera, X window hints, placement, the fallback for sizes the driver rejects, ImGui frame
 * bookkeeping, key repeat and the clear colour. Every test shares the one window, so the fixture
 * opens it once and afterwards only reloads it to a 640x480 window. `clear` opens an ImGui frame
 * and `display` closes it, so the two calls must come in pairs.
 */
#include "platform/imgui_sfml.h"
#include "services/render_instance.h"
#include "services/save.h"

#include <SFML/Window/VideoMode.hpp>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "platform/x11_probe.h"

namespace {

// Writes only the globals that `reload` reads. Vsync is always turned off, so every case starts
// from the same setting.
void setVideo(int width, int height, int displayMode) {
    g::save.width = width;
    g::save.height = height;
    g::save.displayMode = displayMode;
    g::save.vsync = false;
}

// The window outlives each test. The first test to run opens it with `init`, and every later test
// reloads it back to the 640x480 window, so no test depends on what the previous one left.
class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setVideo(640, 480, DisplayMode::Window);
        if (!g::video.isOpen())
            g::video.init("Window test");
        else
            g::video.reload();
        ASSERT_TRUE(g::video.isOpen());
    }
    // A test that stops between `clear` and `display` leaves an ImGui frame open. Closing it here
    // lets the next test's `clear` begin a new frame.
    void TearDown() override {
        if (g::video.imguiFrameOpen) g::video.display();
    }
};

TEST_F(GameWindow, ReloadMakesTheWindowOfEachDisplayMode) {
    // SFML lists fullscreen modes best first. Every fullscreen case, including the out-of-range
    // modes 7 and -1, expects this size whatever width and height were saved.
    const sf::VideoMode best = sf::VideoMode::getFullscreenModes().front();
    const int fullWidth = static_cast<int>(best.width);
    const int fullHeight = static_cast<int>(best.height);
    const struct {
        int mode;
        int width;
        int height;
        bool closeButton;
        bool undecorated;
        bool fullscreen;
    } cases[] = {
        {DisplayMode::Window, 800, 600, true, false, false},
        {DisplayMode::Borderless, 700, 500, false, true, false},
        {DisplayMode::Fullscreen, fullWidth, fullHeight, false, false, true},
        {7, fullWidth, fullHeight, false, false, true},
        {-1, fullWidth, fullHeight, false, false, true},
        {DisplayMode::Window, 640, 480, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        setVideo(c.width, c.height, c.mode);
        // The camera is set to an odd value before each reload, so the checks below prove that
        // `reload` resets it to the origin and to the window's size.
        g::video.camera = Camera{5, 5, 1, 1};
        g::video.reload();
        ASSERT_TRUE(g::video.isOpen());
        EXPECT_EQ(g::video.getSize(), sf::Vector2u(c.width, c.height));
        EXPECT_EQ(g::video.camera.x, 0);
        EXPECT_EQ(g::video.camera.y, 0);
        EXPECT_EQ(g::video.camera.w, c.width);
        EXPECT_EQ(g::video.camera.h, c.height);

        // The system handle is the X window id. Fullscreen windows are expected to be
        // override-redirect, and the Motif hints are checked only for the other modes.
        const auto window = static_cast<unsigned long>(g::video.getSystemHandle());
        const std::vector<unsigned long> hints = xprobe::motifHints(window);
        EXPECT_EQ(xprobe::overrideRedirect(window), c.fullscreen);
        if (c.fullscreen) continue;
        ASSERT_GE(hints.size(), 3u);
        // `hints[1]` holds the window functions and `hints[2]` the decorations. A plain window
        // keeps the close function, while a borderless one has both words at zero.
        EXPECT_EQ((hints[1] & xprobe::MotifFunctionClose) != 0, c.closeButton);
        EXPECT_EQ(hints[2] == 0 && hints[1] == 0, c.undecorated);

        // The window still draws and presents after being made again.
        g::video.clear();
        g::video.display();
    }
}

TEST_F(GameWindow, WindowsAreCentredOnTheDesktop) {
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    const int width = static_cast<int>(desktop.width);
    const int height = static_cast<int>(desktop.height);
    const struct {
        int mode;
        int width;
        int height;
    } cases[] = {
        {DisplayMode::Borderless, width, height},
        {DisplayMode::Window, 800, 600},
        {DisplayMode::Borderless, 640, 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.width << "x" << c.height);
        setVideo(c.width, c.height, c.mode);
        g::video.reload();
        ASSERT_TRUE(g::video.isOpen());
        // Expected position is half the spare desktop space on each axis. For example, a 1920x1080
        // desktop and an 800x600 window give (560, 240), and the full-desktop borderless case
        // gives (0, 0).
        EXPECT_EQ(g::video.getPosition(), sf::Vector2i((width - c.width) / 2, (height - c.height) / 2));
    }
}

// A size the settings accept but the graphics driver cannot draw crashed the first frame of
// every start; such sizes give the default window, which draws.
TEST_F(GameWindow, SizesBeyondTheDriverGiveTheDefaultWindow) {
    // Every rejected size falls back to the best fullscreen mode. The fallback is also written
    // back into `g::save.width` and `g::save.height`, so the settings match the window that was
    // made.
    const sf::VideoMode best = sf::VideoMode::getFullscreenModes().front();
    const struct {
        int width;
        int height;
    } cases[] = {{32767, 32767}, {32767, 600}, {800, 20000}, {0, 600}, {800, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        setVideo(c.width, c.height, DisplayMode::Window);
        // Standard error is captured around the reload alone, so the prefix check at offset 0 sees
        // only the message about this case's width.
        testing::internal::CaptureStderr();
        g::video.reload();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.rfind("save/video.json: a window of " + std::to_string(c.width) + " x", 0), 0u)
            << errors;
        ASSERT_TRUE(g::video.isOpen());
        EXPECT_EQ(g::video.getSize(), sf::Vector2u(best.width, best.height));
        EXPECT_EQ(g::save.width, static_cast<int>(best.width));
        EXPECT_EQ(g::save.height, static_cast<int>(best.height));
        g::video.clear();
        g::video.display();
    }
}

// The ImGui frame count rises by one for each frame begun. Trace from start S: clear gives S+1,
// then clear gives S+2, a second clear leaves it at S+2, a bare display stays at S+2, and the last
// clear gives S+3. The final frame stays open and is closed by `TearDown`.
TEST_F(GameWindow, EachClearDisplayPairIsOneImGuiFrame) {
    const int start = ImGui::GetFrameCount();
    g::video.clear();
    EXPECT_TRUE(g::video.imguiFrameOpen);
    EXPECT_EQ(ImGui::GetFrameCount(), start + 1);
    g::video.display();
    EXPECT_FALSE(g::video.imguiFrameOpen);
    EXPECT_FALSE(ImGui::SFML::FrameBegun());

    // Clearing twice begins no second frame; widgets issued in between all land in the one frame.
    g::video.clear();
    ImGui::Begin("first");
    ImGui::End();
    g::video.clear();
    ImGui::Begin("second");
    ImGui::End();
    EXPECT_EQ(ImGui::GetFrameCount(), start + 2);
    g::video.display();

    // Display without clear only presents.
    g::video.display();
    EXPECT_FALSE(g::video.imguiFrameOpen);
    EXPECT_EQ(ImGui::GetFrameCount(), start + 2);
    g::video.clear();
    EXPECT_EQ(ImGui::GetFrameCount(), start + 3);
}

// `xdotool` focuses the window and holds Q down for 1.2 seconds. Only one press and one release
// may arrive, so repeats from the X server must not reach `pollEvent`.
TEST_F(GameWindow, HoldingAKeyGivesOnePress) {
    // A real held key: the X server repeats it, the window must not.
    const std::string window = std::to_string(static_cast<unsigned long>(g::video.getSystemHandle()));
    xprobe::run("xdotool windowfocus --sync " + window + " keydown q sleep 1.2 keyup q");
    int presses = 0;
    int releases = 0;
    for (int i = 0; i < 30; ++i) {
        sf::Event event;
        while (g::video.pollEvent(event)) {
            // Each comparison adds 0 or 1, so the counters tally matching events.
            presses += event.type == sf::Event::KeyPressed && event.key.code == sf::Keyboard::Q;
            releases += event.type == sf::Event::KeyReleased && event.key.code == sf::Keyboard::Q;
        }
        g::video.clear();
        g::video.display();
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
}

// `update` copies the window's contents into the texture. Both sampled pixels lie inside the
// 640x480 window made in `SetUp`, and alpha must be 255.
TEST_F(GameWindow, ClearPaintsOpaqueBlack) {
    g::video.clear();
    sf::Texture capture;
    ASSERT_TRUE(capture.create(g::video.getSize().x, g::video.getSize().y));
    capture.update(g::video);
    const sf::Image image = capture.copyToImage();
    EXPECT_EQ(image.getPixel(10, 10), sf::Color(0, 0, 0, 255));
    EXPECT_EQ(image.getPixel(600, 400), sf::Color(0, 0, 0, 255));
}
} // namespace
