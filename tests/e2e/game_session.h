#pragma once
// Runs the real game for an end-to-end test: a runtime folder of its own (the data set linked in,
// a save/ holding the ready-made fighters and what the test writes), a private X display, real
// key presses and clicks through xdotool, and screenshots of the window. Every wait has a limit.

#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e/process.h"
#include "e2e/x_session.h"
#include "platform/x11_probe.h"

namespace e2e {

inline bool yellow(sf::Color c) {
    return c.r > 200 && c.g > 200 && c.b < 80;
}
inline bool red(sf::Color c) {
    return c.r > 200 && c.g < 60 && c.b < 60;
}

// Pixels in [left, right) x [top, bottom) that pass `test`.
inline int countPixels(const sf::Image& image, unsigned left, unsigned top, unsigned right, unsigned bottom,
                       bool (*test)(sf::Color)) {
    int count = 0;
    const sf::Vector2u size = image.getSize();
    for (unsigned py = top; py < bottom && py < size.y; py++)
        for (unsigned px = left; px < right && px < size.x; px++)
            count += test(image.getPixel(px, py)) ? 1 : 0;
    return count;
}

// A team-0 (blue) pixel of the match screen, also under the winner screen's dimming.
inline bool blueish(sf::Color c) {
    return c.b > 80 && c.b > c.r + 40 && c.b > c.g + 20;
}

// The main menu's rows: 30 pixels high under the title.
constexpr int MenuTop = 120;
constexpr int MenuRows = 9;
inline int menuRowY(int row) {
    return MenuTop + row * 30 + 15;
}

// The main menu's highlighted row (yellow text in its 30-pixel row), or -1.
inline int highlightedRow(const sf::Image& image) {
    int best = -1, most = 40;
    for (int row = 0; row < MenuRows; row++) {
        const int count =
            countPixels(image, 0, static_cast<unsigned>(MenuTop + row * 30 + 3), image.getSize().x,
                        static_cast<unsigned>(MenuTop + row * 30 + 27), yellow);
        if (count > most) {
            most = count;
            best = row;
        }
    }
    return best;
}

// A match is on: the right health bar's outer end is red.
inline bool matchShown(const sf::Image& image) {
    return image.getSize().x == 1280 && red(image.getPixel(1245, 48));
}

// The winner screen of a 1280 x 720 window: the white vote row of player 1 under the winner.
// The first vote row of the winner panel: white, or yellow once that player has voted (the attack
// keys of a test may vote before the panel is seen).
inline bool winnerShown(const sf::Image& image) {
    return countPixels(image, 360, 284, 920, 320,
                       [](sf::Color c) { return c == sf::Color::White || c == sf::Color::Yellow; }) > 150;
}

class GameSession : public ::testing::Test {
protected:
    static constexpr const char* Video = R"({"width":1280,"height":720,"displayMode":0,"vsync":false})";

    void SetUp() override {
        const fs::path source = SKIRMORA_SOURCE_DIR;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        root = fs::temp_directory_path() / ("skirmora_e2e_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "save");
        shots = fs::path(SKIRMORA_BINARY_DIR) / "e2e-shots" / name;
        fs::create_directories(shots);
        if (fs::exists(source / "runtime/data"))
            fs::create_directory_symlink(source / "runtime/data", root / "data");
        if (fs::exists(source / "runtime/fighters"))
            for (const auto& fighter : fs::directory_iterator(source / "runtime/fighters"))
                fs::copy_file(fighter.path(), root / "save" / fighter.path().filename());
        std::ofstream(root / "save/addressService") << "https://127.0.0.1:1/\n";
        std::ofstream(root / "save/video.json") << Video;
        startDisplay();
        ASSERT_FALSE(display.empty()) << "no private X display could be started";
        // The window probes and the close request talk to the display named by the environment.
        if (const char* outer = getenv("DISPLAY")) outerDisplay = outer;
        setenv("DISPLAY", display.c_str(), 1);
        ASSERT_TRUE(fs::exists(root / "data/moves")) << "the data set is missing: run tools/make_data.sh";
    }

    void TearDown() override {
        if (game > 0 && waitExit(game, 0ms) == -1) {
            kill(-game, SIGKILL);
            waitExit(game, 10s);
        }
        xserver.reset();
        if (outerDisplay)
            setenv("DISPLAY", outerDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
        fs::remove_all(root);
    }

    // A display of our own, so no other window can take the keyboard focus.
    void startDisplay() {
        xserver.emplace(150 + getpid() % 50);
        display = xserver->name;
    }

    std::string x(const std::string& command) { return capture("DISPLAY=" + display + " " + command); }

    // What a window manager sends when its close button is clicked.
    bool requestClose() { return !window.empty() && xprobe::requestClose(std::stoul(window)); }

    // The visible game window, waiting up to `limit` for one to be mapped; "" when none is.
    std::string findWindow(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        std::string found;
        while (Clock::now() < end && found.empty()) {
            found = x("xdotool search --onlyvisible --name '^Skirmora$'");
            if (found.find('\n') != std::string::npos) found = found.substr(found.rfind('\n') + 1);
            if (found.empty()) std::this_thread::sleep_for(200ms);
        }
        return found;
    }

    void focus() {
        // Without a window manager nothing keeps the focus on the game for us.
        x("xdotool windowfocus --sync " + window);
    }

    void startGame() {
        game = spawn(root, {"DISPLAY=" + display, "ALSOFT_DRIVERS=null", "ASAN_OPTIONS=detect_leaks=0"},
                     {SKIRMORA_GAME_BINARY}, shots / "game.log");
        window = findWindow(60s);
        ASSERT_FALSE(window.empty()) << "the game window did not appear; see " << (shots / "game.log");
        x("xdotool windowmove " + window + " 0 0");
        // Every table answers the pointer: park it in the corner, outside every menu row and
        // character select column.
        x("xdotool mousemove 1279 719");
        focus();
    }

    // Grabs the window as an uncompressed picture (quick even on a busy machine); a named shot
    // is also kept as a PNG to look at.
    sf::Image screenshot(const std::string& name = "") {
        const fs::path grab = root / "grab.bmp";
        fs::remove(grab);
        x("import -window " + window + " " + grab.string());
        sf::Image image;
        if (!image.loadFromFile(grab.string())) return image;
        if (!name.empty()) image.saveToFile((shots / (name + ".png")).string());
        return image;
    }

    // Presses and releases keys (xdotool key names) one after the other, each held long enough
    // to be seen by a frame of its own.
    void tap(std::initializer_list<const char*> keys) {
        focus();
        for (const char* key : keys) {
            x(std::string("xdotool keydown ") + key);
            std::this_thread::sleep_for(80ms);
            x(std::string("xdotool keyup ") + key);
            std::this_thread::sleep_for(120ms);
        }
    }

    void click(int px, int py) {
        focus();
        x("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py));
        std::this_thread::sleep_for(150ms);
        x("xdotool mousedown 1");
        std::this_thread::sleep_for(80ms);
        x("xdotool mouseup 1");
        std::this_thread::sleep_for(120ms);
    }

    // Repeats `act` until a screenshot satisfies `done` or the time runs out; saves that shot.
    bool waitFor(const std::string& name, std::chrono::seconds limit, const std::function<void()>& act,
                 const std::function<bool(const sf::Image&)>& done) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (game > 0 && waitExit(game, 0ms) != -1) {
                game = -1;
                ADD_FAILURE() << "the game ended early; see " << (shots / "game.log");
                return false;
            }
            act();
            const sf::Image image = screenshot();
            if (image.getSize().x > 0 && done(image)) {
                image.saveToFile((shots / (name + ".png")).string());
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "timed out waiting for " << name << "; last shot in "
                      << (shots / (name + "_last.png"));
        screenshot(name + "_last");
        return false;
    }
    bool waitFor(const std::string& name, std::chrono::seconds limit,
                 const std::function<bool(const sf::Image&)>& done) {
        return waitFor(
            name, limit, [] {}, done);
    }

    // The main menu is shown with `row` highlighted.
    bool menuOn(const std::string& name, int row) {
        return waitFor(name, 30s, [row](const sf::Image& i) { return highlightedRow(i) == row; });
    }

    // In a two-player select: seat 0 takes the first fighter and seat 1 the second; both choose
    // and confirm them. B is pressed until the match starts: past the confirmation it only throws
    // punches, and a slow frame may take two presses for one.
    bool confirmTwo(const std::string& name) {
        tap({"Right"});
        return waitFor(
            name, 90s,
            [this] {
                tap({"j", "KP_1"});
            },
            matchShown);
    }

    // In a one-player select (Versus CPU, Training): seat 0 takes the first fighter and confirms
    // it; its keys then drive the computer's or the dummy's column.
    void confirmFirstFighter() {
        tap({"j"});
        std::this_thread::sleep_for(700ms);
        tap({"j"});
        std::this_thread::sleep_for(700ms);
    }

    // From the main menu on "NetPlay": "Local 2P Fight" and confirmTwo.
    bool startLocalDuel(const std::string& name) {
        tap({"s"});
        if (!menuOn("menu_local2p", 1)) return false;
        tap({"j"});
        std::this_thread::sleep_for(1s);
        return confirmTwo(name);
    }

    int exitStatus(std::chrono::seconds limit) {
        const int status = waitExit(game, limit);
        if (status != -1) game = -1;
        return status;
    }

    fs::path root, shots;
    std::string display, window;
    std::optional<Display> xserver;
    std::optional<std::string> outerDisplay;
    pid_t game = -1;
};

} // namespace e2e
