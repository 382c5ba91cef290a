// The Debian packages as a player and an operator get them: lintian finds no error, each
// package holds what it must, the desktop entry, metadata and units validate, and the game and
// the lobby run from the unpacked tree (never installed), the game keeping its saves in the
// player's XDG data folder.

#include "e2e/game_session.h"
#include "package/package_tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {
using namespace e2e;
using package::quoted;
using package::tree;

#define REQUIRE_PACKAGES() ASSERT_EQ(tree().error, "")

std::string runOk(const std::string& command) {
    std::string output;
    const int status = package::run(command, output);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return output;
}

std::string field(const fs::path& deb, const std::string& name) {
    return capture("dpkg-deb -f " + quoted(deb.string()) + " " + name);
}

// Width and height from a PNG's header.
std::pair<unsigned, unsigned> pngSize(const fs::path& file) {
    const std::string bytes = readFile(file);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto word = [&](size_t at) {
        return (unsigned(uint8_t(bytes[at])) << 24) | (unsigned(uint8_t(bytes[at + 1])) << 16) |
               (unsigned(uint8_t(bytes[at + 2])) << 8) | unsigned(uint8_t(bytes[at + 3]));
    };
    return {word(16), word(20)};
}

// The ready-made fighters' skin texture.
bool skin(sf::Color c) {
    return std::abs(c.r - 221) < 20 && std::abs(c.g - 170) < 20 && std::abs(c.b - 128) < 20;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}
} // namespace

TEST(Packages, LintianFindsNoErrors) {
    REQUIRE_PACKAGES();
    std::string output;
    package::run("lintian --no-tag-display-limit " + quoted(tree().deb("skirmora").string()) + " " +
                     quoted(tree().deb("skirmora-data").string()) + " " +
                     quoted(tree().deb("skirmora-lobby").string()),
                 output);
    std::string errors, warnings;
    for (const std::string& line : lines(output)) {
        if (line.rfind("E: ", 0) == 0) errors += line + "\n";
        if (line.rfind("W: ", 0) == 0) warnings += line + "\n";
    }
    EXPECT_EQ(errors, "") << output;
    // Warnings are allowed; they are listed in the log for the record.
    std::cout << "lintian warnings:\n" << (warnings.empty() ? "(none)\n" : warnings);
}

TEST(Packages, EachHoldsWhatItMustWithComputedDependencies) {
    REQUIRE_PACKAGES();
    const fs::path game = tree().deb("skirmora"), data = tree().deb("skirmora-data"),
                   lobby = tree().deb("skirmora-lobby");
    EXPECT_EQ(field(data, "Architecture"), "all");
    EXPECT_NE(field(game, "Architecture"), "all");
    for (const fs::path& deb : {game, data, lobby})
        EXPECT_EQ(field(deb, "Version"), SKIRMORA_VERSION) << deb;
    // The game needs its data at exactly its own version, and the libraries its binary links,
    // as dpkg-shlibdeps found them.
    const std::string gameDepends = field(game, "Depends");
    for (const char* needed :
         {"skirmora-data (= " SKIRMORA_VERSION ")", "libsfml-graphics", "libsfml-audio", "libcurl", "libc6"})
        EXPECT_NE(gameDepends.find(needed), std::string::npos) << needed << " in " << gameDepends;
    const std::string lobbyDepends = field(lobby, "Depends");
    for (const char* needed : {"libhiredis", "libssl", "init-system-helpers"})
        EXPECT_NE(lobbyDepends.find(needed), std::string::npos) << needed << " in " << lobbyDepends;
    EXPECT_EQ(lobbyDepends.find("libsfml"), std::string::npos) << "the lobby needs no media library";

    const fs::path& root = tree().root;
    for (const char* file :
         {"usr/games/skirmora", "usr/share/applications/org.skirmora.Skirmora.desktop",
          "usr/share/metainfo/org.skirmora.Skirmora.metainfo.xml", "usr/share/man/man6/skirmora.6.gz",
          "usr/share/games/skirmora/moves/Jab.json", "usr/share/games/skirmora/clothing/skin",
          "usr/share/games/skirmora/fonts/Anton-Regular.ttf",
          "usr/share/games/skirmora/fighters/player0.json", "usr/sbin/skirmora-lobby",
          "lib/systemd/system/skirmora-lobby.service", "lib/systemd/system/skirmora-lobby@.service",
          "etc/default/skirmora-lobby", "usr/share/man/man8/skirmora-lobby.8.gz",
          "usr/share/doc/skirmora/copyright", "usr/share/doc/skirmora-data/copyright",
          "usr/share/doc/skirmora-lobby/copyright"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    EXPECT_FALSE(fs::exists(root / "usr/share/games/skirmora/licences")) << "licences belong in copyright";
    for (unsigned size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(root / "usr/share/icons/hicolor" / name / "apps/skirmora.png"),
                  std::make_pair(size, size))
            << name;
    }
    // The operator's defaults survive upgrades.
    EXPECT_EQ(capture("dpkg-deb --ctrl-tarfile " + quoted(lobby.string()) + " | tar -xOf - ./conffiles"),
              "/etc/default/skirmora-lobby");
}

TEST(Packages, DesktopEntryAndMetadataValidate) {
    REQUIRE_PACKAGES();
    const fs::path root = tree().root;
    EXPECT_EQ(runOk("desktop-file-validate " +
                    quoted((root / "usr/share/applications/org.skirmora.Skirmora.desktop").string())),
              "");
    runOk("appstreamcli validate --no-net " +
          quoted((root / "usr/share/metainfo/org.skirmora.Skirmora.metainfo.xml").string()));
    const std::string desktop = readFile(root / "usr/share/applications/org.skirmora.Skirmora.desktop");
    EXPECT_NE(desktop.find("Exec=/usr/games/skirmora\n"), std::string::npos);
    EXPECT_NE(desktop.find("Icon=skirmora\n"), std::string::npos);

    // Every screenshot the metadata names is one of ours, of the size it says; the newest release
    // is this version.
    const std::string metainfo = readFile(root / "usr/share/metainfo/org.skirmora.Skirmora.metainfo.xml");
    const std::regex image(R"re(<image type="source" width="(\d+)" height="(\d+)">[^<]*/([^/<]+)</image>)re");
    int shots = 0;
    for (std::sregex_iterator it(metainfo.begin(), metainfo.end(), image), end; it != end; ++it, ++shots) {
        const fs::path shot = fs::path(SKIRMORA_SOURCE_DIR) / "dist/screenshots" / (*it)[3].str();
        EXPECT_EQ(pngSize(shot),
                  std::make_pair(unsigned(std::stoul((*it)[1])), unsigned(std::stoul((*it)[2]))))
            << shot;
    }
    EXPECT_GT(shots, 0);
    EXPECT_NE(metainfo.find("<release version=\"" SKIRMORA_VERSION "\""), std::string::npos);
}

TEST(Packages, ManPagesRenderAndDocumentEveryLobbyOption) {
    REQUIRE_PACKAGES();
    for (const char* page : {"usr/share/man/man6/skirmora.6.gz", "usr/share/man/man8/skirmora-lobby.8.gz"})
        EXPECT_EQ(runOk("MANWIDTH=80 man --warnings -l " + quoted((tree().root / page).string()) +
                        " 2>&1 >/dev/null"),
                  "")
            << page;
    std::string page =
        capture("zcat " + quoted((tree().root / "usr/share/man/man8/skirmora-lobby.8.gz").string()));
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    const std::string help = runOk(quoted((tree().root / "usr/sbin/skirmora-lobby").string()) + " --help");
    const std::regex option(R"(^\s+(--[a-z-]+)\s)");
    int options = 0;
    for (const std::string& line : lines(help)) {
        std::smatch found;
        if (!std::regex_search(line, found, option)) continue;
        options++;
        EXPECT_NE(page.find(".BI " + found[1].str() + " "), std::string::npos)
            << found[1] << " is not in the man page";
    }
    EXPECT_GT(options, 10) << help;
}

TEST(Packages, LobbyUnitsVerifyAndAreSandboxed) {
    REQUIRE_PACKAGES();
    const fs::path root = tree().root, units = tree().work / "units";
    fs::create_directories(units);
    // The units name the installed binary; verify checks it exists, so it is pointed into the
    // unpacked tree, and the man page of Documentation= is looked up there too.
    const std::string binary = (root / "usr/sbin/skirmora-lobby").string();
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"skirmora-lobby.service", "skirmora-lobby.service"},
          {"skirmora-lobby@.service", "skirmora-lobby@8081.service"}}) {
        std::string text = readFile(root / "lib/systemd/system" / from);
        ASSERT_NE(text.find("ExecStart=/usr/sbin/skirmora-lobby "), std::string::npos) << from;
        text = std::regex_replace(text, std::regex("/usr/sbin/skirmora-lobby"), binary);
        std::ofstream(units / to) << text;
        EXPECT_EQ(runOk("MANPATH=" + quoted((root / "usr/share/man").string()) + " systemd-analyze verify " +
                        quoted((units / to).string())),
                  "")
            << to;
        const std::string security =
            runOk("systemd-analyze security --offline=true --no-pager " + quoted((units / to).string()));
        std::smatch score;
        ASSERT_TRUE(
            std::regex_search(security, score, std::regex(R"(Overall exposure level for \S+: ([0-9.]+) )")))
            << security;
        EXPECT_LT(std::stod(score[1]), 3.0) << security;
        std::cout << to << ": exposure " << score[1] << "\n";
        // The password never goes on the command line.
        EXPECT_NE(text.find("LoadCredential=redis-password:"), std::string::npos);
        EXPECT_EQ(text.find("PASSWORD"), std::string::npos);
    }
}

TEST(Packages, UnpackedLobbyAnswersItsHealthCheck) {
    REQUIRE_PACKAGES();
    const fs::path folder = tree().work / "lobby", portFile = folder / "port";
    fs::create_directories(folder);
    const pid_t lobby = spawn(folder, {},
                              {(tree().root / "usr/sbin/skirmora-lobby").string(), "--host", "127.0.0.1",
                               "--port", "0", "--port-file", portFile.string()},
                              folder / "log");
    // Stopped whatever way the test ends, unless it ended on SIGTERM below.
    struct Stopper {
        pid_t pid;
        bool ended = false;
        ~Stopper() {
            if (!ended) stop(pid);
        }
    } stopper{lobby};
    std::string port;
    ASSERT_TRUE(waitFor(20s, [&] {
        port = readFile(portFile);
        return !port.empty() || waitExit(lobby, 0ms) != -1;
    }));
    ASSERT_FALSE(port.empty()) << readFile(folder / "log");
    port = port.substr(0, port.find('\n'));
    EXPECT_EQ(capture("curl -s --noproxy '*' --max-time 10 -w ' %{http_code}' http://127.0.0.1:" + port +
                      "/health"),
              "{\"response\":\"OK\"} 200");
    kill(lobby, SIGTERM);
    const int status = waitExit(lobby, 10s);
    stopper.ended = status != -1;
    EXPECT_EQ(status, 0) << readFile(folder / "log");
}

namespace {
// The game from the unpacked tree, started in an empty folder with its own XDG data folder and
// home, on a private display. The public-address look-up goes through a proxy on a closed
// loopback port, so it fails at once and nothing leaves the machine.
class UnpackedGame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(tree().error, "");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = tree().work / info->name();
        fs::create_directories(folder / "cwd");
        fs::create_directories(folder / "home");
        xdg = folder / "xdg";
        saves = xdg / "skirmora";
        shots = fs::path(SKIRMORA_BINARY_DIR) / "package-shots" / info->name();
        fs::create_directories(shots);
        display.emplace(200 + getpid() % 40);
        ASSERT_FALSE(display->name.empty()) << "no private X display could be started";
    }
    void TearDown() override {
        game.reset();
        display.reset();
    }

    void start() {
        // Its screenshots go to `folder`, never into the game's working directory.
        game.emplace(folder, shots / "game.log");
        // GameWindow starts the test build's binary; this one runs the packaged binary.
        game->display = display->name;
        game->pid = spawn(folder / "cwd",
                          {"DISPLAY=" + display->name, "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + xdg.string(),
                           "HOME=" + (folder / "home").string(), "https_proxy=http://127.0.0.1:1",
                           "HTTPS_PROXY=http://127.0.0.1:1", "ALL_PROXY=http://127.0.0.1:1",
                           "NO_PROXY=", "no_proxy="},
                          {(tree().root / "usr/games/skirmora").string()}, shots / "game.log");
        waitFor(60s, [&] {
            game->window = game->x("xdotool search --onlyvisible --name '^Skirmora$' | tail -n 1");
            return !game->window.empty() || !game->running();
        });
        ASSERT_FALSE(game->window.empty()) << "no game window; the game printed:\n" << game->log();
        game->x("xdotool windowmove " + game->window + " 0 0");
        game->x("xdotool mousemove 1279 719");
        game->focus();
    }

    bool menuShown(const std::string& name) {
        return waitFor(30s, [&] { return highlightedRow(game->screenshot(shots / (name + ".png"))) == 0; });
    }

    void tap(std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            game->tap(key);
            std::this_thread::sleep_for(150ms);
        }
    }

    fs::path folder, xdg, saves, shots;
    std::optional<Display> display;
    std::optional<GameWindow> game;
};
} // namespace

TEST_F(UnpackedGame, ShowsItsMenuAndKeepsItsSavesInTheXdgFolder) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(menuShown("menu")) << game->log();
    // First run: the ready-made fighters are seeded, byte for byte.
    const fs::path fighters = tree().root / "usr/share/games/skirmora/fighters";
    int seeded = 0;
    for (const auto& fighter : fs::directory_iterator(fighters)) {
        EXPECT_EQ(readFile(saves / fighter.path().filename()), readFile(fighter.path())) << fighter.path();
        seeded++;
    }
    EXPECT_GE(seeded, 6);
    // Options (below Versus CPU, Training and Replays), Video Settings, Apply: the settings are
    // written among the saves.
    tap({"s", "s", "s", "s", "s", "s", "j"});
    std::this_thread::sleep_for(500ms);
    tap({"j"});
    std::this_thread::sleep_for(500ms);
    tap({"s", "s", "s", "j"});
    EXPECT_TRUE(waitFor(30s, [&] { return fs::exists(saves / "video.json"); }))
        << "Apply wrote no video.json in " << saves << "\n"
        << game->log();
    // Nothing lands in the working directory.
    EXPECT_TRUE(fs::is_empty(folder / "cwd")) << "the game wrote into its working directory";
    EXPECT_FALSE(fs::exists(folder / "home/.local")) << "XDG_DATA_HOME was not followed";
}

TEST_F(UnpackedGame, TakesASaveFolderMovedInFromACheckout) {
    // A checkout's save/ moved whole: a window of 800 x 600 and the player's own first slot; no
    // seeding into it.
    fs::create_directories(saves);
    const std::string mine = readFile(tree().root / "usr/share/games/skirmora/fighters/player3.json");
    std::ofstream(saves / "player0.json") << mine;
    std::ofstream(saves / "video.json") << R"({"displayMode":0,"height":600,"vsync":false,"width":800})";
    std::ofstream(saves / "addressService") << "https://127.0.0.1:1/\n";
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(menuShown("menu")) << game->log();
    const sf::Image shot = game->screenshot();
    EXPECT_EQ(shot.getSize(), sf::Vector2u(800, 600));
    EXPECT_EQ(readFile(saves / "player0.json"), mine);
    EXPECT_FALSE(fs::exists(saves / "player1.json")) << "fighters were seeded into an existing save folder";

    // The character select dresses the fighters in the installed clothing: skin shows.
    // Local 2P, one row down, chosen with a click: a click goes to the window under the pointer,
    // where under load a key press was seen to go astray before the window had the focus.
    game->x("xdotool mousemove 400 " + std::to_string(MenuTop + 30 + 15) + " click 1");
    EXPECT_TRUE(waitFor(30s, [&] {
        return countPixels(game->screenshot(shots / "select.png"), 0, 0, 800, 600, skin) > 300;
    })) << "no dressed fighter on the character select";
    const std::string log = game->log();
    EXPECT_EQ(log.find("skipped"), std::string::npos) << log;
    EXPECT_EQ(log.find("No data folder"), std::string::npos) << log;
}
