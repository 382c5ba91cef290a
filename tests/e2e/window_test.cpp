/*
 * Starts the real game against a fresh runtime folder, seeded with a video.json where the test
 * gives one, finds its window through xdotool, and checks the window's size and Motif hints
 * through xprobe before asking it to close and expecting exit status 0. SetUp builds the folder
 * and TearDown kills any game still known and deletes the folder. writeVideo has to run before
 * start, since the game reads the file when it launches. Both waits set pid to -1 once the process
 * is reaped, so TearDown never signals that id again.
 */
#include <SFML/System/Vector2.hpp>
#include <SFML/Window/VideoMode.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/process.h"
#include "platform/x11_probe.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the real game in a runtime folder of its own: an empty data/ and a save/ holding only what
// the test writes, with the public-address request pointed where nothing answers.
class GameProcess : public ::testing::Test {
protected:
    fs::path runtime;
    pid_t pid = -1;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and this process's pid keep parallel runs apart, and remove_all clears
        // what an earlier run left behind.
        runtime = fs::temp_directory_path() /
                  ("skirmora_e2e_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(runtime);
        fs::create_directories(runtime / "data");
        fs::create_directories(runtime / "save");
        std::ofstream(runtime / "save" / "addressService") << "https://127.0.0.1:1/\n";
    }

    void TearDown() override {
        if (pid > 0) {
            // Only the game's own pid is killed, not its process group; waitpid then reaps it so
            // no zombie is left.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(runtime);
    }

    void writeVideo(const std::string& text) const { std::ofstream(runtime / "save" / "video.json") << text; }

    void start() { pid = e2e::spawn(runtime, {}, {SKIRMORA_GAME_BINARY}, runtime / "game.log"); }

    // The game's window, once it is mapped; 0 when none shows up in time.
    unsigned long waitForWindow() {
        for (auto waited = 0ms; waited < 30s; waited += 100ms) {
            const std::string ids =
                xprobe::run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name Skirmora");
            // stoul stops at the first non-digit, so when several ids come back, one per line, the
            // first window listed is used.
            if (!ids.empty()) return std::stoul(ids);
            // A game that ends before any window shows stops the wait at once instead of polling
            // for the full 30 s.
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no window; the game said:\n"
                      << xprobe::run("cat " + (runtime / "game.log").string());
        return 0;
    }

    // The exit status, or -1 when the game is still running after the wait.
    int waitForExit(std::chrono::milliseconds limit) {
        // The limit counts 50 ms sleeps, not clock time: 1 s allows 20 checks, and the real wait
        // runs longer by however long each waitpid takes.
        for (auto waited = 0ms; waited < limit; waited += 50ms) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }

    static sf::Vector2u windowSize(unsigned long window) {
        const std::string info = xprobe::run("xwininfo -id " + std::to_string(window));
        // Reads the number after a label, so "Width: 800" gives 800; a missing label gives 0.
        auto field = [&info](const char* name) {
            const size_t at = info.find(name);
            return at == std::string::npos
                       ? 0u
                       : static_cast<unsigned>(std::stoul(info.substr(at + std::strlen(name))));
        };
        return {field("Width: "), field("Height: ")};
    }
};

TEST_F(GameProcess, WindowedSettingsGiveAClosableWindowThatEndsCleanly) {
    writeVideo(R"({"width":800,"height":600,"displayMode":0,"vsync":false})");
    start();
    const unsigned long window = waitForWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(windowSize(window), sf::Vector2u(800, 600));
    const auto hints = xprobe::motifHints(window);
    ASSERT_GE(hints.size(), 2u);
    EXPECT_NE(hints[1] & xprobe::MotifFunctionClose, 0u);

    // Key presses are played and the game keeps running.
    xprobe::run("xdotool key --window " + std::to_string(window) + " q w e Left Right space");
    // -1 means the game is still running 1 s after the keys, so the presses did not end it.
    EXPECT_EQ(waitForExit(1s), -1);

    ASSERT_TRUE(xprobe::requestClose(window));
    EXPECT_EQ(waitForExit(20s), 0);
}

TEST_F(GameProcess, SettingsOfTheWrongKindOrUnreadableGiveTheDefaults) {
    // SFML lists fullscreen modes best first, so the front one is the size the defaults should
    // give.
    const sf::VideoMode best = sf::VideoMode::getFullscreenModes().front();
    // A width of the wrong kind, a file cut off before its closing brace, and no file at all.
    const char* files[] = {R"({"width":800.0})", R"({"width":800,"height":600,"displayMode":0)", nullptr};
    for (const char* file : files) {
        SCOPED_TRACE(file ? file : "(no file)");
        // Removed on every pass so the last case really has no file and no case sees an earlier
        // one's settings.
        fs::remove(runtime / "save" / "video.json");
        if (file) writeVideo(file);
        start();
        const unsigned long window = waitForWindow();
        ASSERT_NE(window, 0u);
        // Borderless at the screen's best mode.
        EXPECT_EQ(windowSize(window), sf::Vector2u(best.width, best.height));
        const auto hints = xprobe::motifHints(window);
        ASSERT_GE(hints.size(), 3u);
        // Motif hints hold flags, functions and decorations in that order; zero functions and zero
        // decorations mean a window without borders.
        EXPECT_EQ(hints[1], 0u);
        EXPECT_EQ(hints[2], 0u);
        // Borderless yet still override-redirect off, so the window stays under a window manager's
        // control.
        EXPECT_FALSE(xprobe::overrideRedirect(window));
        ASSERT_TRUE(xprobe::requestClose(window));
        EXPECT_EQ(waitForExit(20s), 0);
    }
}
} // namespace
