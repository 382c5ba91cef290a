#pragma once
// What the end-to-end tests of online play need to run real programs: processes started in a
// folder of their own, private X displays, and a game window driven with real X input.

#include "e2e/process.h"
#include "platform/x11_probe.h"

#include <SFML/Graphics/Image.hpp>

#include <optional>
#include <string>

namespace e2e {

// An Xvfb display of our own, so that each game has the keyboard focus on its own.
class Display {
public:
    explicit Display(int first) {
        for (int n = first; n < first + 100 && server <= 0; n++) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            const std::string candidate = ":" + std::to_string(n);
            server = spawn("/", {}, {"Xvfb", candidate, "-screen", "0", "1280x720x24", "-nolisten", "tcp"});
            if (waitFor(10s,
                        [&] {
                            return waitExit(server, 0ms) != -1 ||
                                   capture("xdpyinfo -display " + candidate +
                                           " >/dev/null 2>&1 && echo up") == "up";
                        }) &&
                waitExit(server, 0ms) == -1) {
                name = candidate;
                return;
            }
            stop(server); // lost the race for this number
            server = -1;
        }
    }
    ~Display() { stop(server); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    std::string name;

private:
    pid_t server = -1;
};

// One real game process on its own display, in its own runtime folder.
class GameWindow {
public:
    GameWindow(fs::path runtime, fs::path logPath) : root(std::move(runtime)), logFile(std::move(logPath)) {}
    // A game seen to end is never signalled again: its process id may be another's by then.
    ~GameWindow() {
        if (!ended) stop(pid);
    }
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Starts the game and waits for its window.
    bool start(const std::string& displayName) {
        display = displayName;
        std::vector<std::string> argv = launcher;
        argv.push_back(SKIRMORA_GAME_BINARY);
        pid = spawn(root, {"DISPLAY=" + display, "ALSOFT_DRIVERS=null", "ASAN_OPTIONS=detect_leaks=0"}, argv,
                    logFile);
        waitFor(60s, [&] {
            window = x("xdotool search --onlyvisible --name '^Skirmora$'");
            return !window.empty() || !running();
        });
        if (window.empty()) return false;
        x("xdotool windowmove " + window + " 0 0");
        // Every table answers the pointer: park it in the corner, outside every menu row and
        // character select cell.
        x("xdotool mousemove 1279 719");
        focus();
        return true;
    }
    bool running() const { return pid > 0 && !ended && poll(0ms) == -1; }
    // What the game is started through, when not directly (a program that ends in exec, so that
    // the process id stays the game's: `ip netns exec NAME`).
    std::vector<std::string> launcher;
    // What a window manager sends when its close button is clicked.
    bool requestClose() const {
        return !window.empty() && xprobe::requestClose(std::stoul(window), display.c_str());
    }
    // Waits up to `limit` for the game to end: its exit status, or -1 while it still runs.
    int exitStatus(std::chrono::milliseconds limit) const { return ended ? *ended : poll(limit); }
    std::string log() const { return readFile(logFile); }

    std::string x(const std::string& command) const {
        return capture("DISPLAY=" + display + " " + command + " 2>/dev/null");
    }
    // Without a window manager nothing keeps the focus on the game for us.
    void focus() const { x("xdotool windowfocus --sync " + window); }
    void keyDown(const std::string& key) const { x("xdotool keydown " + key); }
    void keyUp(const std::string& key) const { x("xdotool keyup " + key); }
    void tap(const std::string& key, std::chrono::milliseconds hold = 80ms) const {
        keyDown(key);
        std::this_thread::sleep_for(hold);
        keyUp(key);
    }
    // A press and a release a few frames apart, so the game sees the button down.
    void click(int px, int py) const {
        x("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py));
        std::this_thread::sleep_for(100ms);
        x("xdotool mousedown 1");
        std::this_thread::sleep_for(100ms);
        x("xdotool mouseup 1");
    }
    void type(const std::string& text) const { x("xdotool type --delay 80 '" + text + "'"); }

    // The window as a picture; kept as a PNG under `keep` when given.
    sf::Image screenshot(const fs::path& keep = {}) const {
        const fs::path grab = root / "grab.bmp";
        fs::remove(grab);
        x("import -window " + window + " " + grab.string());
        sf::Image image;
        if (image.loadFromFile(grab.string()) && !keep.empty()) image.saveToFile(keep.string());
        return image;
    }

    fs::path root, logFile;
    std::string display, window;
    pid_t pid = -1;

private:
    int poll(std::chrono::milliseconds limit) const {
        const int status = pid > 0 ? waitExit(pid, limit) : -1;
        if (status != -1) ended = status;
        return status;
    }
    mutable std::optional<int> ended;
};
} // namespace e2e
