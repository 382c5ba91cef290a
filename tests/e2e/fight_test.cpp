// Plays a local match in the real game on a private X display: real key presses, screenshots
// of the round start, a hit, a knock-out and the rematch prompt, then a close request.
#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Starts a program in `directory` with extra environment entries; returns its pid.
pid_t spawn(const fs::path& directory, const std::vector<std::string>& environment,
            const std::vector<std::string>& argv, const fs::path& log = "/dev/null") {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(directory.c_str()) != 0) _exit(127);
        if (!freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(127);
        for (const std::string& entry : environment)
            putenv(strdup(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits up to `limit` for the process to end; its exit status, or -1 when it did not end.
int waitExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() >= end) return -1;
        std::this_thread::sleep_for(50ms);
    }
}

// Asks the window to close the way a window manager does: a WM_DELETE_WINDOW client message.
// Xlib is loaded at run time so the test needs no link of its own against it.
bool requestClose(const std::string& display, unsigned long window) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW);
    if (xlib == nullptr) return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
    auto send =
        reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    Display* connection = open(display.c_str());
    if (connection == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = send(connection, window, False, NoEventMask, &event) != 0;
    flush(connection);
    close(connection);
    return sent;
}

class FightTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path source = SKIRMORA_SOURCE_DIR;
        root = fs::temp_directory_path() / ("skirmora_fight_e2e_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "save");
        shots = fs::path(SKIRMORA_BINARY_DIR) / "e2e-shots" / "fight";
        fs::create_directories(shots);
        if (fs::exists(source / "runtime/data"))
            fs::create_directory_symlink(source / "runtime/data", root / "data");
        for (const char* fighter : {"player0.json", "player1.json"})
            if (fs::exists(source / "runtime/fighters" / fighter))
                fs::copy_file(source / "runtime/fighters" / fighter, root / "save" / fighter);
        std::ofstream(root / "save/addressService") << "https://127.0.0.1:1/\n";
        std::ofstream(root / "save/video.json")
            << R"({"width":1280,"height":720,"displayMode":0,"vsync":false})";
        startDisplay();
    }

    void TearDown() override {
        if (game > 0 && waitExit(game, 0s) == -1) {
            kill(-game, SIGKILL);
            waitExit(game, 10s);
        }
        if (server > 0) {
            kill(server, SIGTERM);
            waitExit(server, 10s);
        }
        fs::remove_all(root);
    }

    // A display of our own, so no other window can take the keyboard focus.
    void startDisplay() {
        for (int n = 150 + getpid() % 50; n < 250 && server <= 0; n++) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            display = ":" + std::to_string(n);
            server = spawn("/", {}, {"Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"});
            for (int tries = 0; tries < 100; tries++) {
                if (capture("xdpyinfo -display " + display + " >/dev/null 2>&1 && echo up") == "up") return;
                if (waitExit(server, 0s) != -1) break; // lost the race for this number
                std::this_thread::sleep_for(100ms);
            }
            server = -1;
        }
    }

    std::string x(const std::string& command) {
        return capture("DISPLAY=" + display + " " + command + " 2>/dev/null");
    }

    void startGame() {
        game = spawn(root, {"DISPLAY=" + display, "ALSOFT_DRIVERS=null", "ASAN_OPTIONS=detect_leaks=0"},
                     {SKIRMORA_GAME_BINARY}, shots / "game.log");
        const auto end = Clock::now() + 60s;
        while (Clock::now() < end && window.empty()) {
            // Only a mapped window can take the keyboard focus.
            window = x("xdotool search --onlyvisible --name '^Skirmora$'");
            std::this_thread::sleep_for(200ms);
        }
        if (window.empty()) return;
        x("xdotool windowmove " + window + " 0 0");
        x("xdotool windowfocus --sync " + window);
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

    void tap(const std::string& key) {
        x("xdotool keydown " + key);
        std::this_thread::sleep_for(60ms);
        x("xdotool keyup " + key);
    }

    // Repeats `act` until a screenshot satisfies `done` or the time runs out; saves that shot.
    bool playUntil(const std::string& name, std::chrono::seconds limit, const std::function<void()>& act,
                   const std::function<bool(const sf::Image&)>& done) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (waitExit(game, 0s) != -1) {
                ADD_FAILURE() << "the game ended early; see " << (shots / "game.log");
                return false;
            }
            act();
            const sf::Image image = screenshot();
            if (image.getSize().x == 1280 && done(image)) {
                image.saveToFile((shots / (name + ".png")).string());
                return true;
            }
        }
        return false;
    }

    fs::path root, shots;
    std::string display, window;
    pid_t server = -1, game = -1;
};

bool red(sf::Color c) {
    return c.r > 200 && c.g < 60 && c.b < 60;
}

// The right bar's fill runs from x 656 towards 1248 in proportion to the health in play; the
// clock covers the bars up to about x 672.
bool rightBarFull(const sf::Image& image) {
    return red(image.getPixel(1245, 48));
}

int redPixels(const sf::Image& image, unsigned left, unsigned top, unsigned right, unsigned bottom) {
    int count = 0;
    for (unsigned py = top; py < bottom; py++)
        for (unsigned px = left; px < right; px++)
            count += red(image.getPixel(px, py)) ? 1 : 0;
    return count;
}

// An empty right bar with the red "KO" caption across the middle of the screen.
bool knockedOut(const sf::Image& image) {
    return !red(image.getPixel(676, 48)) && redPixels(image, 590, 360, 690, 440) > 800;
}

// The rematch rows are white text centred at y 128 and below.
bool rematchShown(const sf::Image& image) {
    int white = 0;
    for (unsigned py = 130; py < 190; py++)
        for (unsigned px = 500; px < 780; px++)
            if (image.getPixel(px, py) == sf::Color::White) white++;
    return white > 150;
}

TEST_F(FightTest, HitsLowerTheOpponentsBarAndTheMatchEndsInARematchPrompt) {
    ASSERT_FALSE(display.empty()) << "no private X display could be started";
    ASSERT_TRUE(fs::exists(root / "data/moves")) << "the data set is missing: run tools/make_data.sh";
    ASSERT_TRUE(fs::exists(root / "save/player0.json"));
    startGame();
    ASSERT_FALSE(window.empty()) << "the game window did not appear";

    std::this_thread::sleep_for(1s);
    const sf::Image start = screenshot("round_start");
    ASSERT_EQ(start.getSize(), sf::Vector2u(1280, 720));
    EXPECT_TRUE(rightBarFull(start));

    // Seat 0 walks right for a while, then jabs and follows up with B (D would vote no at the
    // rematch prompt); seat 1 stands still. Walking first matters: a fighter that keeps starting
    // attacks never closes the distance.
    const auto attack = [this] {
        // Without a window manager nothing keeps the focus on the game for us.
        x("xdotool windowfocus --sync " + window);
        x("xdotool keydown d");
        std::this_thread::sleep_for(700ms);
        for (const char* key : {"u", "j"}) {
            tap(key);
            std::this_thread::sleep_for(150ms);
        }
    };
    ASSERT_TRUE(playUntil("hit", 40s, attack, [](const sf::Image& i) { return !rightBarFull(i); }))
        << "the opponent's health never dropped";
    ASSERT_TRUE(playUntil("knock_out", 60s, attack, knockedOut)) << "no knock-out";
    // Two more knock-outs win the match.
    EXPECT_TRUE(playUntil("rematch", 150s, attack, rematchShown)) << "no rematch prompt";
    x("xdotool keyup d");

    ASSERT_TRUE(requestClose(display, std::stoul(window)));
    EXPECT_EQ(waitExit(game, 30s), 0);
}
} // namespace
