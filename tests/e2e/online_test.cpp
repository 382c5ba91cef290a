// Online play in the real game: a lobby service on loopback and real `skirmora` processes, each in
// a runtime folder of its own and on an X display of its own (so that every game has the keyboard
// focus), driven only with real key presses and mouse clicks.
#include "e2e/game_session.h"
#include "e2e/x_session.h"
#include "nat/sim_internet.h"
#include "nat/stun_responder.h"
#include "server/lobby_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::GameWindow;

// Where the lobby browser puts its widgets in a 1280x720 window (Dear ImGui's default style):
// one table row per listed room, the buttons and fields stacked below the table.
constexpr int RowY0 = 119, RowHeight = 23;
constexpr int RowPasswordX = 733, RowJoinX = 947;
int rowY(int row) {
    return RowY0 + RowHeight * row;
}
int refreshY(int rows) {
    return 121 + RowHeight * rows;
}
int createY(int rows) {
    return 144 + RowHeight * rows;
}
int formatY(int rows) {
    return 167 + RowHeight * rows;
}
int passwordY(int rows) {
    return 190 + RowHeight * rows;
}
constexpr int FieldX = 400, ButtonX = 97;
constexpr int LeaveX = 93, LeaveY = 117;

bool red(sf::Color c) {
    return c.r > 200 && c.g < 60 && c.b < 60;
}
// A bar's fill or a round token: the left team's blue or the right team's red.
bool teamColoured(sf::Color c) {
    return red(c) || (c.b > 200 && c.r < 100 && c.g > 100 && c.g < 180);
}

// The health bars' frames: white outlines round x 32 and y 32.
bool inMatch(const sf::Image& image) {
    if (image.getSize() != sf::Vector2u(1280, 720)) return false;
    for (unsigned y = 26; y < 70; y++)
        for (unsigned x = 26; x < 40; x++)
            if (image.getPixel(x, y) == sf::Color::White) return true;
    return false;
}

// The bars' middle line: 32 to 592 and 688 to 1248, the clock in the gap between them.
bool onBars(unsigned x) {
    return x >= 32 && x < 1248 && (x < 592 || x >= 688);
}

// What both peers must show alike: the bars' fills along their middle line and the round tokens.
std::string barsAndTokens(const sf::Image& image) {
    std::string seen;
    for (unsigned x = 32; x < 1248; x++)
        if (onBars(x)) seen += teamColoured(image.getPixel(x, 48)) ? 'F' : '.';
    for (unsigned y = 70; y < 110; y++)
        for (unsigned x = 440; x < 840; x++)
            seen += teamColoured(image.getPixel(x, y)) ? 'T' : '.';
    return seen;
}

bool titleYellow(sf::Color c) {
    return c.r > 220 && c.g > 180 && c.g < 235 && c.b < 120;
}
bool lightText(sf::Color c) {
    return c.r > 180 && c.g > 180 && c.b > 180;
}
int count(const sf::Image& image, sf::IntRect area, bool (*is)(sf::Color)) {
    int n = 0;
    for (int y = area.top; y < area.top + area.height; y++)
        for (int x = area.left; x < area.left + area.width; x++)
            n += is(image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)));
    return n;
}

// Both bars full along their middle line in a 1280-pixel window: 560 pixels each.
constexpr int FullBars = 2 * 560;

int barFill(const sf::Image& image) {
    int count = 0;
    for (unsigned x = 32; x < 1248; x++)
        if (onBars(x)) count += teamColoured(image.getPixel(x, 48));
    return count;
}

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("skirmora_online_e2e_" + std::to_string(getpid()));
        fs::remove_all(base);
        shots = fs::path(SKIRMORA_BINARY_DIR) / "e2e-shots" / "online";
        fs::create_directories(shots);
    }
    // The games go before their displays: a game whose display dies under it ends in Xlib's exit.
    void TearDown() override {
        games.clear();
        displays.clear();
        fs::remove_all(base);
    }

    const e2e::Display& display(int first) {
        displays.push_back(std::make_unique<e2e::Display>(first));
        return *displays.back();
    }

    // A runtime folder with the data set, the ready-made fighters, a closed public-address service,
    // a 1280x720 window, the test's lobby and, when given, the bad-connection setting.
    fs::path runtime(const std::string& name, const std::string& conditions = "") {
        const fs::path source = SKIRMORA_SOURCE_DIR;
        const fs::path root = base / name;
        fs::create_directories(root / "save");
        fs::create_directory_symlink(source / "runtime/data", root / "data");
        for (const char* fighter : {"player0.json", "player1.json"})
            if (fs::exists(source / "runtime/fighters" / fighter))
                fs::copy_file(source / "runtime/fighters" / fighter, root / "save" / fighter);
        std::ofstream(root / "save/addressService") << "https://127.0.0.1:1/\n";
        std::ofstream(root / "save/video.json")
            << R"({"width":1280,"height":720,"displayMode":0,"vsync":false})";
        std::ofstream(root / "save/serverList") << (serverUrl.empty() ? lobby.url() : serverUrl) << "\n";
        if (!conditions.empty()) std::ofstream(root / "save/netConditions.json") << conditions;
        return root;
    }

    GameWindow& start(const std::string& name, const e2e::Display& screen, const std::string& conditions = "",
                      const std::vector<std::string>& launcher = {}) {
        games.push_back(std::make_unique<GameWindow>(runtime(name, conditions), shots / (name + ".log")));
        GameWindow& game = *games.back();
        game.launcher = launcher;
        EXPECT_TRUE(game.start(screen.name)) << "the window of " << name << " did not appear";
        return game;
    }

    // Main menu: NetPlay is highlighted at start; the character select's grid starts on the first
    // saved fighter, and "Confirm" is the first entry of the creator's menu. True once the
    // browser shows.
    static bool enterLobby(const GameWindow& game) {
        for (int i = 0; i < 3; i++) {
            std::this_thread::sleep_for(1500ms);
            game.tap("j");
        }
        const bool shown = e2e::waitFor(30s, [&] { return browserShown(game.screenshot()); });
        // The first listing holds the browser's buttons for a moment.
        std::this_thread::sleep_for(1s);
        return shown;
    }

    static void click(const GameWindow& game, int x, int y) {
        game.click(x, y);
        std::this_thread::sleep_for(300ms);
    }

    // The browser's window: Dear ImGui's blue title bar along y 73.
    static bool browserShown(const sf::Image& image) {
        return image.getSize() == sf::Vector2u(1280, 720) &&
               count(image, {200, 73, 900, 1}, [](sf::Color c) { return c == sf::Color(41, 74, 122); }) > 800;
    }

    // Creates a room from the browser with no room listed: "2v2" picked in the Format combo when
    // `teams`, the password typed into the field below it.
    static void createRoomFrom(const GameWindow& game, bool teams, const std::string& password) {
        if (teams) {
            click(game, FieldX, formatY(0));
            click(game, FieldX, formatY(0) + 41); // "2v2" in the open combo
        }
        click(game, FieldX, passwordY(0));
        game.type(password);
        click(game, ButtonX, createY(0));
    }

    // Refreshes the list until `row` shows (its password field's blue frame on the dark window),
    // then joins that room with `password`.
    static bool joinRow(const GameWindow& game, int row, const std::string& password) {
        const bool listed = e2e::waitFor(20s, [&] {
            click(game, ButtonX, refreshY(0));
            return e2e::waitFor(2s, [&] {
                const sf::Image image = game.screenshot();
                if (image.getSize() != sf::Vector2u(1280, 720)) return false;
                const sf::Color field = image.getPixel(RowPasswordX, static_cast<unsigned>(rowY(row)));
                return field.b > 60 && field.b > field.r + 30;
            });
        });
        if (!listed) return false;
        click(game, RowPasswordX, rowY(row));
        game.type(password);
        click(game, RowJoinX, rowY(row));
        return true;
    }

    static bool logSays(const GameWindow& game, const std::string& text, std::chrono::milliseconds limit) {
        return e2e::waitFor(limit, [&] { return game.log().find(text) != std::string::npos; });
    }

    // Members in these tests that are not games never poll: keep them in their rooms.
    LobbyProcess lobby{{"--member-timeout-ms", "600000"}};
    // Another lobby the games use instead, when set.
    std::string serverUrl;
    fs::path base, shots;
    std::vector<std::unique_ptr<e2e::Display>> displays;
    std::vector<std::unique_ptr<GameWindow>> games;
};

// Two games play a room's match; a third game lists the running room, watches it (asking the
// first player for the match it missed), shows the match as the players see it with the line that
// says it watches, and goes back to the browser on Escape while the players play on.
TEST_F(OnlineTest, AThirdGameWatchesARunningMatch) {
    const e2e::Display& displayA = display(170 + getpid() % 10);
    const e2e::Display& displayB = display(170 + getpid() % 10);
    const e2e::Display& displayC = display(170 + getpid() % 10);
    ASSERT_FALSE(displayA.name.empty() || displayB.name.empty() || displayC.name.empty())
        << "no private X displays";
    GameWindow& a = start("watch_a", displayA);
    // The match port is drawn from a generator seeded with the second of start-up.
    std::this_thread::sleep_for(1100ms);
    GameWindow& b = start("watch_b", displayB);
    std::this_thread::sleep_for(1100ms);
    GameWindow& c = start("watch_c", displayC);
    ASSERT_TRUE(a.running() && b.running() && c.running());
    ASSERT_TRUE(enterLobby(a)) << "no browser on A";
    ASSERT_TRUE(enterLobby(b)) << "no browser on B";
    ASSERT_TRUE(enterLobby(c)) << "no browser on C";
    createRoomFrom(a, false, "duel");
    ASSERT_TRUE(joinRow(b, 0, "duel")) << "B's browser never listed the room";
    ASSERT_TRUE(logSays(a, "GGPO Running", 60s)) << a.log();
    ASSERT_TRUE(logSays(b, "GGPO Running", 20s)) << b.log();
    // Some seconds of play, so that the spectator has a backlog to catch up on.
    for (int tick = 0; tick < 30; tick++) {
        a.tap(tick % 3 ? "d" : "u");
        if (tick % 5 == 0) b.tap("w");
        std::this_thread::sleep_for(150ms);
    }
    // The running room is C's row 0, its Watch button where a Join would be.
    ASSERT_TRUE(joinRow(c, 0, "duel")) << "C's browser never listed the running room";
    c.screenshot(shots / "watch_browser.png");
    ASSERT_TRUE(logSays(a, "Online: serving spectator", 20s)) << a.log();
    ASSERT_TRUE(logSays(c, "Online: watching", 30s)) << c.log();
    const bool shown = e2e::waitFor(30s, [&] { return inMatch(c.screenshot(shots / "watch_c.png")); });
    EXPECT_TRUE(shown) << "the spectator never showed the match; see " << shots;
    // The line along the bottom: it watches, and Escape leaves.
    EXPECT_GT(count(c.screenshot(), {0, 660, 1280, 60}, lightText), 200) << "no watching line";
    // Hands off, the spectator shows the bars and tokens the first player shows.
    const bool same = e2e::waitFor(20s, [&] {
        const sf::Image shotA = a.screenshot(shots / "watch_a.png");
        const sf::Image shotC = c.screenshot(shots / "watch_c.png");
        return inMatch(shotA) && inMatch(shotC) && barsAndTokens(shotA) == barsAndTokens(shotC);
    });
    EXPECT_TRUE(same) << "the spectator's match differs from the players'; see " << shots;
    c.tap("Escape");
    EXPECT_TRUE(e2e::waitFor(20s, [&] { return browserShown(c.screenshot()); }))
        << "C did not go back to the lobby";
    c.screenshot(shots / "watch_back_in_browser.png");
    EXPECT_TRUE(a.running() && b.running() && c.running());
    for (const GameWindow* game : {&a, &b})
        EXPECT_EQ(game->log().find("Disconnected from Peer"), std::string::npos) << game->log();
}

// The games' connections: plain loopback, or every match datagram delayed, jittered and lost.
class OnlineMatchTest : public OnlineTest, public ::testing::WithParamInterface<const char*> {};
const auto Connections = ::testing::Values("", R"({"delay":40,"jitter":15,"loss":5})");
std::string connectionName(const ::testing::TestParamInfo<const char*>& info) {
    return info.param[0] ? "BadNetwork" : "Loopback";
}

// One game creates a room, the other joins it; both check each other and start the session, play
// with scripted keys on both sides, and then show the same health bars and round tokens.
TEST_P(OnlineMatchTest, TwoGamesPlayEachOtherAndShowTheSameMatch) {
    const std::string conditions = GetParam();
    const std::string tag = conditions.empty() ? "clean" : "bad_network";
    const e2e::Display& displayA = display(170 + getpid() % 5);
    const e2e::Display& displayB = display(175 + getpid() % 5);
    ASSERT_FALSE(displayA.name.empty() || displayB.name.empty()) << "no private X displays";
    GameWindow& a = start("a_" + tag, displayA, conditions);
    // The match port is drawn from a generator seeded with the second of start-up.
    std::this_thread::sleep_for(1100ms);
    GameWindow& b = start("b_" + tag, displayB, conditions);
    ASSERT_TRUE(a.running() && b.running());

    ASSERT_TRUE(enterLobby(a)) << "no browser on A";
    ASSERT_TRUE(enterLobby(b)) << "no browser on B";
    a.screenshot(shots / (tag + "_browser.png"));
    createRoomFrom(a, false, "duel");
    std::this_thread::sleep_for(1s);
    a.screenshot(shots / (tag + "_room.png"));

    ASSERT_TRUE(joinRow(b, 0, "duel")) << "B's browser never listed the room";

    // The room is full: each side's poll ends its browser, the check and the session follow.
    ASSERT_TRUE(logSays(a, "GGPO Running", 60s)) << a.log();
    ASSERT_TRUE(logSays(b, "GGPO Running", 20s)) << b.log();
    EXPECT_NE(a.log().find("from: 127.0.0.1:"), std::string::npos);

    // A walks in and jabs; B jumps now and then, so inputs travel both ways. Until B's bar has
    // lost a good part on both screens.
    const auto hurt = [](const sf::Image& image) { return inMatch(image) && barFill(image) < FullBars - 30; };
    bool hit = false;
    const auto end = e2e::Clock::now() + 240s;
    for (int tick = 0; !hit && e2e::Clock::now() < end; tick++) {
        ASSERT_TRUE(a.running() && b.running()) << a.log() << b.log();
        if (tick % 12 == 0) {
            a.keyDown("d");
            std::this_thread::sleep_for(700ms);
            a.keyUp("d");
        }
        a.tap("u");
        if (tick % 7 == 3) b.tap("w");
        std::this_thread::sleep_for(150ms);
        // A grab holds the X server, and so the game, for a moment: not too often.
        if (tick % 20 == 19)
            hit = hurt(a.screenshot(shots / (tag + "_progress_a.png"))) &&
                  hurt(b.screenshot(shots / (tag + "_progress_b.png")));
    }
    ASSERT_TRUE(hit) << "no damage on both screens in time";
    // The connection line sits in the bottom-left corner of both; F1 opens A's panel of figures,
    // whose title is yellow.
    a.tap("F1");
    std::this_thread::sleep_for(700ms);
    const sf::Image panel = a.screenshot(shots / (tag + "_connection_f1.png"));
    EXPECT_GT(count(panel, {40, 140, 200, 24}, titleYellow), 30) << "no connection panel after F1";
    for (const GameWindow* game : {&a, &b})
        EXPECT_GT(count(game->screenshot(), {16, 648, 300, 20}, lightText), 100) << "no connection line";
    // Hands off: once the last hit has played out, both peers show the same bars and tokens. The
    // two windows are grabbed one after the other, so a caption may come or go in between: look
    // again until a pair agrees. Matches that went apart never agree again.
    std::this_thread::sleep_for(4s);
    int differing = -1;
    const bool agree = e2e::waitFor(30s, [&] {
        const sf::Image shotA = a.screenshot(shots / (tag + "_a.png"));
        const sf::Image shotB = b.screenshot(shots / (tag + "_b.png"));
        if (!inMatch(shotA) || !inMatch(shotB)) return false;
        const std::string seenA = barsAndTokens(shotA), seenB = barsAndTokens(shotB);
        differing = 0;
        for (size_t i = 0; i < seenA.size() && i < seenB.size(); i++)
            differing += seenA[i] != seenB[i];
        return differing == 0;
    });
    EXPECT_TRUE(agree) << "the last pair of screens differs in " << differing
                       << " pixels of the bars and tokens (-1: not both in a match); see " << shots;
    EXPECT_TRUE(a.running() && b.running());
    for (const GameWindow* game : {&a, &b})
        EXPECT_EQ(game->log().find("matches differ"), std::string::npos) << game->log();
    // Each game's last line of figures, for the record: both should keep the same pace.
    for (const GameWindow* game : {&a, &b}) {
        const std::string log = game->log();
        const size_t at = log.rfind("Online figures:");
        std::cout << tag << (game == &a ? " A: " : " B: ")
                  << (at == std::string::npos ? "no figures yet" : log.substr(at, log.find('\n', at) - at))
                  << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Network, OnlineMatchTest, Connections, connectionName);

// The connections players reported on, each played for a minute by two real games: a record of
// each game's figures (its pace, rollbacks and frames without a step), printed at the end. Long,
// so run by hand with the other soak tests. The simulated connection slows only the match's own
// datagrams, not the check that measures the round trip, so the last row holds the input delay
// that round trip (about 300 ms) would choose.
struct TableRow {
    const char* name;
    const char* conditions;
    int inputDelay; // -1: chosen by the game
};
class OnlineTableSoak : public OnlineTest, public ::testing::WithParamInterface<TableRow> {};
TEST_P(OnlineTableSoak, TwoGamesPlayAMinuteAndReportTheirFigures) {
    const std::string conditions = GetParam().conditions;
    const e2e::Display& displayA = display(170 + getpid() % 5);
    const e2e::Display& displayB = display(175 + getpid() % 5);
    ASSERT_FALSE(displayA.name.empty() || displayB.name.empty()) << "no private X displays";
    GameWindow& a = start("a_table", displayA, conditions);
    GameWindow& b = start("b_table", displayB, conditions);
    // Read when the match starts.
    if (GetParam().inputDelay >= 0)
        for (const GameWindow* game : {&a, &b})
            std::ofstream(game->root / "save/online.json")
                << R"({"inputDelay":)" << GetParam().inputDelay << "}";
    ASSERT_TRUE(enterLobby(a) && enterLobby(b)) << "no browsers";
    createRoomFrom(a, false, "table");
    ASSERT_TRUE(joinRow(b, 0, "table")) << "B's browser never listed the room";
    ASSERT_TRUE(logSays(a, "GGPO Running", 60s)) << a.log();
    ASSERT_TRUE(logSays(b, "GGPO Running", 20s)) << b.log();
    // Both sides press alike for a minute of match, so that neither has more inputs to guess:
    // the rollbacks then show how the time sync shares them.
    const auto end = e2e::Clock::now() + 62s;
    for (int tick = 0; e2e::Clock::now() < end; tick++) {
        ASSERT_TRUE(a.running() && b.running()) << a.log() << b.log();
        const char* key = tick % 3 ? "u" : "w";
        a.tap(key);
        b.tap(key);
        std::this_thread::sleep_for(200ms);
    }
    std::cout << "connection " << (conditions.empty() ? "none" : conditions) << "\n";
    for (const GameWindow* game : {&a, &b}) {
        EXPECT_EQ(game->log().find("matches differ"), std::string::npos) << game->log();
        const std::string log = game->log();
        const size_t at = log.rfind("Online figures:");
        ASSERT_NE(at, std::string::npos) << "no figures after a minute" << log;
        std::cout << (game == &a ? "  A " : "  B ") << log.substr(at, log.find('\n', at) - at) << "\n";
    }
}
std::string tableRowName(const ::testing::TestParamInfo<TableRow>& info) {
    return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Soak, OnlineTableSoak,
                         ::testing::Values(TableRow{"None", "", -1},
                                           TableRow{"Delay40", R"({"delay":40,"jitter":10,"loss":2})", -1},
                                           TableRow{"Delay100", R"({"delay":100,"jitter":20,"loss":5})", -1},
                                           TableRow{"Delay150", R"({"delay":150,"jitter":30,"loss":15})", -1},
                                           TableRow{"Delay150HeldBack4",
                                                    R"({"delay":150,"jitter":30,"loss":15})", 4}),
                         tableRowName);

// The browser alone against the service: create with 2v2 and a password, leave, then join a listed
// room with that row's own password; a full room ends the screen, and a peer that never answers
// the check takes the game back.
TEST_F(OnlineTest, LobbyBrowserCreatesJoinsAndGivesUpOnASilentPeer) {
    const e2e::Display& screen = display(170 + getpid() % 10);
    ASSERT_FALSE(screen.name.empty()) << "no private X display";
    GameWindow& game = start("browser", screen);
    ASSERT_TRUE(enterLobby(game)) << "no browser";

    createRoomFrom(game, true, "secret");
    nlohmann::json rooms;
    // The create and the join that follows it are two requests: wait for both.
    ASSERT_TRUE(e2e::waitFor(5s, [&] {
        rooms = post(lobby.port(), listRequest()).body["rooms"];
        return rooms.is_array() && rooms.size() == 1 && rooms[0]["player_count"] == 1;
    })) << rooms;
    EXPECT_EQ(rooms[0]["player_max"], 4);
    EXPECT_EQ(rooms[0]["player_count"], 1);
    const int created = rooms[0]["code"];
    EXPECT_NE(post(lobby.port(), joinRequest(created, "wrong", ":40001")).body["response"], "OK");
    EXPECT_EQ(post(lobby.port(), joinRequest(created, "secret", ":40001")).body["response"], "OK");
    std::this_thread::sleep_for(3s); // one status poll
    game.screenshot(shots / "browser_room.png");
    click(game, LeaveX, LeaveY);

    // Two more rooms with one member each; the game joins the one with "beta" through its row.
    const int alpha = createRoom(lobby.port(), 2, "alpha");
    const int beta = createRoom(lobby.port(), 2, "beta");
    ASSERT_EQ(post(lobby.port(), joinRequest(alpha, "alpha", ":40002")).body["response"], "OK");
    ASSERT_EQ(post(lobby.port(), joinRequest(beta, "beta", ":40003")).body["response"], "OK");
    click(game, ButtonX, refreshY(0));
    rooms = post(lobby.port(), listRequest()).body["rooms"];
    ASSERT_EQ(rooms.size(), 3u) << rooms;
    int row = 0;
    while (row < 3 && rooms[static_cast<size_t>(row)]["code"] != beta)
        row++;
    ASSERT_LT(row, 3);
    // The field below the table holds "secret" still; the row's own field is the one sent.
    click(game, RowPasswordX, rowY(row));
    game.type("beta");
    game.screenshot(shots / "browser_rows.png");
    click(game, RowJoinX, rowY(row));

    // The room fills, so the screen ends and the check begins: the peer at 127.0.0.1:40003 never
    // answers, so once the check's nine seconds are over the game is back without a session
    // (or refuses the peer's fighter first, which this test does not dress with stance moves),
    // in the browser, which gives the room back.
    EXPECT_TRUE(logSays(game, "Online: ", 15s)) << game.log();
    nlohmann::json status;
    EXPECT_TRUE(e2e::waitFor(15s, [&] {
        status = post(lobby.port(), statusRequest(beta, ":40003")).body;
        return status["player_count"] == 1;
    })) << status;
    std::this_thread::sleep_for(7s);
    EXPECT_TRUE(game.running());
    EXPECT_EQ(game.log().find("GGPO Running"), std::string::npos);
    EXPECT_FALSE(inMatch(game.screenshot(shots / "browser_back.png")));
}

// Two against two: one game creates a "2v2" room and three more join it through its row. The four
// check each other all at once, start one session and show the match, with inputs going every
// way; then the creator leaves through the pause menu, every game is back on the main menu with
// the match kept as a replay, and closing the windows ends all four.
class TwoAgainstTwoTest : public OnlineMatchTest {};

TEST_P(TwoAgainstTwoTest, FourGamesFillARoomPlayOneMatchAndLeave) {
    const std::string prefix = std::string(GetParam()[0] ? "team_bad_network" : "team") + "_p";
    std::vector<GameWindow*> players;
    for (int i = 0; i < 4; i++) {
        const e2e::Display& screen = display(170 + getpid() % 10);
        ASSERT_FALSE(screen.name.empty()) << "no private X display for player " << i + 1;
        players.push_back(&start(prefix + std::to_string(i + 1), screen, GetParam()));
        ASSERT_TRUE(players.back()->running()) << players.back()->log();
    }
    for (size_t i = 0; i < players.size(); i++)
        ASSERT_TRUE(enterLobby(*players[i])) << "no browser on player " << i + 1;

    // Each join waits for the last to be seated, so the players hold slots 1 to 4 in order.
    const auto seated = [&](int count) {
        nlohmann::json rooms;
        const bool reached = e2e::waitFor(20s, [&] {
            rooms = post(lobby.port(), listRequest()).body["rooms"];
            return rooms.is_array() && rooms.size() == 1 && rooms[0]["player_max"] == 4 &&
                   rooms[0]["player_count"] == count;
        });
        if (!reached) ADD_FAILURE() << "the room never held " << count << " players: " << rooms;
        return reached;
    };
    createRoomFrom(*players[0], true, "team");
    ASSERT_TRUE(seated(1));
    for (size_t i = 1; i < players.size(); i++) {
        ASSERT_TRUE(joinRow(*players[i], 0, "team"))
            << "player " << i + 1 << "'s browser never listed the room";
        if (i + 1 < players.size()) {
            ASSERT_TRUE(seated(static_cast<int>(i) + 1));
        }
    }

    // The last join fills the room: each poll ends a browser, and the checks (up to 9 s each) and
    // the session's handshake (up to 20 s) follow on four busy games.
    for (const GameWindow* game : players)
        ASSERT_TRUE(logSays(*game, "GGPO Running", 120s)) << game->log();
    for (size_t i = 0; i < players.size(); i++) {
        const fs::path shot = shots / (prefix + std::to_string(i + 1) + ".png");
        EXPECT_TRUE(e2e::waitFor(30s, [&] { return inMatch(players[i]->screenshot(shot)); }))
            << "no match on player " << i + 1 << "'s screen; see " << shot;
    }

    // Player 1 walks in and jabs, player 3 jumps: every peer confirms inputs from both teams.
    GameWindow& host = *players[0];
    for (int tick = 0; tick < 40; tick++) {
        if (tick % 12 == 0) {
            host.keyDown("d");
            std::this_thread::sleep_for(700ms);
            host.keyUp("d");
        }
        host.tap("u");
        if (tick % 7 == 3) players[2]->tap("w");
        std::this_thread::sleep_for(150ms);
    }
    for (size_t i = 0; i < players.size(); i++) {
        EXPECT_TRUE(players[i]->running()) << players[i]->log();
        EXPECT_EQ(players[i]->log().find("matches differ"), std::string::npos) << players[i]->log();
    }

    // "Leave Match" is chosen when the online menu opens; the others read who left and follow.
    host.tap("Escape");
    std::this_thread::sleep_for(1s);
    host.tap("j");
    for (size_t i = 0; i < players.size(); i++) {
        const fs::path shot = shots / (prefix + std::to_string(i + 1) + "_menu.png");
        EXPECT_TRUE(e2e::waitFor(60s, [&] { return e2e::highlightedRow(players[i]->screenshot(shot)) == 0; }))
            << "player " << i + 1 << " is not back on the main menu; see " << shot;
        size_t replays = 0;
        std::error_code missing;
        for (const auto& file : fs::directory_iterator(players[i]->root / "save/replays", missing))
            replays += file.path().extension() == ".replay";
        EXPECT_EQ(replays, 1u) << "player " << i + 1 << " kept no replay of the match";
    }
    for (const GameWindow* game : players)
        EXPECT_TRUE(game->requestClose());
    for (size_t i = 0; i < players.size(); i++)
        EXPECT_EQ(players[i]->exitStatus(30s), 0) << players[i]->log();
    EXPECT_TRUE(lobby.stop()) << lobby.output();
}

INSTANTIATE_TEST_SUITE_P(Network, TwoAgainstTwoTest, Connections, connectionName);
} // namespace

// Games in homes of the simulated internet, with the lobby and a STUN server out on it.
class BehindRoutersTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        if (const std::string why = nat::SimInternet::unavailable(); !why.empty()) GTEST_SKIP() << why;
        net = std::make_unique<nat::SimInternet>();
    }

    // Starts the lobby and the STUN server, then one game in a home behind a router of each kind,
    // both in their lobby browsers; false (with the failure recorded) when any of it fails.
    // With `relay`, coturn runs beside the lobby (answering the binding requests too) and the
    // lobby offers it to full rooms.
    bool startGames(nat::Router first, nat::Router second, bool relay = false) {
        homes = {net->addHome(first), net->addHome(second)};
        EXPECT_TRUE(net->ok()) << net->problem();
        const fs::path folder = base / "nat_lobby";
        fs::create_directories(folder);
        std::vector<std::string> lobbyArguments = {SKIRMORA_LOBBY_BINARY,
                                                   "--host",
                                                   "203.0.113.1",
                                                   "--port",
                                                   "0",
                                                   "--port-file",
                                                   (folder / "port").string(),
                                                   "--member-timeout-ms",
                                                   "600000"};
        if (relay) {
            const std::string secret = "relay-secret-of-this-run-" + std::to_string(getpid());
            std::ofstream(folder / "secret") << secret << "\n";
            std::ofstream(folder / "turnserver.conf")
                << "listening-ip=203.0.113.1\nrelay-ip=203.0.113.1\nlistening-port=3478\n"
                << "min-port=49152\nmax-port=49252\nuse-auth-secret\nstatic-auth-secret=" << secret << "\n"
                << "realm=skirmora.test\nno-tls\nno-dtls\nno-tcp\nno-tcp-relay\nno-cli\nno-rfc5780\n"
                << "no-multicast-peers\nuserdb=" << (folder / "turndb").string()
                << "\npidfile=" << (folder / "turnserver.pid").string()
                << "\nlog-file=" << (folder / "turn.log").string() << "\nsimple-log\nno-stdout-log\n";
            net->exec(net->servers(), {"turnserver", "-c", (folder / "turnserver.conf").string()},
                      (folder / "turn.out").string());
            lobbyArguments.insert(lobbyArguments.end(), {"--turn-address", "203.0.113.1:3478",
                                                         "--turn-secret-file", (folder / "secret").string()});
        }
        net->exec(net->servers(), lobbyArguments, (folder / "log").string());
        int port = 0;
        const bool listening =
            e2e::waitFor(10s, [&] { return static_cast<bool>(std::ifstream(folder / "port") >> port); });
        EXPECT_TRUE(listening) << "the lobby did not start in the public namespace";
        serverUrl = "http://203.0.113.1:" + std::to_string(port) + "/";
        if (!relay)
            stun = net->spawn(net->servers(), [] { return nat::serveStun("203.0.113.1", {3478}, 600s); });
        const e2e::Display& displayA = display(170 + getpid() % 5);
        const e2e::Display& displayB = display(175 + getpid() % 5);
        EXPECT_FALSE(displayA.name.empty() || displayB.name.empty()) << "no private X displays";
        const std::string kinds = std::string(nat::routerName(first)) + "_" + nat::routerName(second);
        a = &start("a_" + kinds, displayA, "", {"ip", "netns", "exec", homes[0].ns});
        b = &start("b_" + kinds, displayB, "", {"ip", "netns", "exec", homes[1].ns});
        const bool ready =
            net->ok() && listening && a->running() && b->running() && enterLobby(*a) && enterLobby(*b);
        EXPECT_TRUE(ready) << "no browsers";
        return ready;
    }

    // The games go before the internet they live in.
    void TearDown() override {
        OnlineTest::TearDown();
        stun.kill();
        net.reset();
    }

    std::unique_ptr<nat::SimInternet> net;
    std::vector<nat::Host> homes;
    nat::Child stun;
    GameWindow* a = nullptr;
    GameWindow* b = nullptr;
};

// Two games, each in a home of its own behind a router that gives the match port another outside
// port: through the menus into one room, the lobby passes on what each game learned of its
// router, the check reaches each peer there, and the match runs with inputs crossing both ways.
TEST_F(BehindRoutersTest, PortChangingRoutersMeetInTheLobbyAndPlay) {
    ASSERT_TRUE(startGames(nat::Router::NewPort, nat::Router::NewPort));
    GameWindow& a = *this->a;
    GameWindow& b = *this->b;
    createRoomFrom(a, false, "nat");
    ASSERT_TRUE(joinRow(b, 0, "nat")) << "B's browser never listed the room";

    ASSERT_TRUE(logSays(a, "GGPO Running", 60s)) << a.log();
    ASSERT_TRUE(logSays(b, "GGPO Running", 20s)) << b.log();
    // Neither router used the port its game declared: each was reached where its router put it.
    EXPECT_NE(a.log().find("answered from " + homes[1].outside + ":"), std::string::npos) << a.log();
    EXPECT_NE(b.log().find("answered from " + homes[0].outside + ":"), std::string::npos) << b.log();

    const auto hurt = [](const sf::Image& image) { return inMatch(image) && barFill(image) < FullBars - 30; };
    bool hit = false;
    const auto end = e2e::Clock::now() + 180s;
    for (int tick = 0; !hit && e2e::Clock::now() < end; tick++) {
        ASSERT_TRUE(a.running() && b.running()) << a.log() << b.log();
        if (tick % 12 == 0) {
            a.keyDown("d");
            std::this_thread::sleep_for(700ms);
            a.keyUp("d");
        }
        a.tap("u");
        if (tick % 7 == 3) b.tap("w");
        std::this_thread::sleep_for(150ms);
        if (tick % 20 == 19)
            hit = hurt(a.screenshot(shots / "nat_progress_a.png")) &&
                  hurt(b.screenshot(shots / "nat_progress_b.png"));
    }
    EXPECT_TRUE(hit) << "no damage on both screens in time";
    // The F1 panel names how the other player is reached.
    a.tap("F1");
    std::this_thread::sleep_for(700ms);
    a.screenshot(shots / "nat_connection_f1.png");
    for (const GameWindow* game : {&a, &b})
        EXPECT_EQ(game->log().find("matches differ"), std::string::npos) << game->log();
}

// A router that maps every destination anew against one that lets in only replies: no address
// gets through, and each game says so on its own screen, back in its browser.
TEST_F(BehindRoutersTest, WhenNoWayWorksTheGameSaysWhyOnScreen) {
    ASSERT_TRUE(startGames(nat::Router::Keep, nat::Router::Symmetric));
    createRoomFrom(*a, false, "nat");
    ASSERT_TRUE(joinRow(*b, 0, "nat")) << "B's browser never listed the room";
    const std::string why = "their network blocks direct play and no relay is available";
    ASSERT_TRUE(logSays(*a, "could not reach player 2: " + why, 40s)) << a->log();
    ASSERT_TRUE(logSays(*b, "could not reach player 1: " + why, 20s)) << b->log();
    for (GameWindow* game : {a, b}) {
        const bool shown = e2e::waitFor(10s, [&] {
            const sf::Image image =
                game->screenshot(shots / (game == a ? "nat_blocked_a.png" : "nat_blocked_b.png"));
            // The browser again, and its status line in yellow along the bottom.
            return browserShown(image) && count(image, {64, 668, 900, 30}, [](sf::Color c) {
                                              return c.r > 220 && c.g > 180 && c.b < 120;
                                          }) > 300;
        });
        EXPECT_TRUE(shown) << "no reason on screen";
        EXPECT_EQ(game->log().find("GGPO Running"), std::string::npos);
    }
}

// The same two routers with a relay beside the lobby: the game goes round them through it, the
// match runs, and the F1 panel says the other player is relayed.
TEST_F(BehindRoutersTest, WhenOnlyTheRelayWorksTheMatchRunsThroughIt) {
    if (access("/usr/bin/turnserver", X_OK) != 0) GTEST_SKIP() << "coturn is not installed";
    ASSERT_TRUE(startGames(nat::Router::Keep, nat::Router::Symmetric, true));
    GameWindow& a = *this->a;
    GameWindow& b = *this->b;
    createRoomFrom(a, false, "relay");
    ASSERT_TRUE(joinRow(b, 0, "relay")) << "B's browser never listed the room";
    ASSERT_TRUE(logSays(a, "GGPO Running", 60s)) << a.log();
    ASSERT_TRUE(logSays(b, "GGPO Running", 20s)) << b.log();
    EXPECT_NE(a.log().find("player 2 relayed at 203.0.113.1:"), std::string::npos) << a.log();
    EXPECT_NE(b.log().find("player 1 relayed at 203.0.113.1:"), std::string::npos) << b.log();
    const auto hurt = [](const sf::Image& image) { return inMatch(image) && barFill(image) < FullBars - 30; };
    bool hit = false;
    const auto end = e2e::Clock::now() + 180s;
    for (int tick = 0; !hit && e2e::Clock::now() < end; tick++) {
        ASSERT_TRUE(a.running() && b.running()) << a.log() << b.log();
        if (tick % 12 == 0) {
            a.keyDown("d");
            std::this_thread::sleep_for(700ms);
            a.keyUp("d");
        }
        a.tap("u");
        if (tick % 7 == 3) b.tap("w");
        std::this_thread::sleep_for(150ms);
        if (tick % 20 == 19)
            hit = hurt(a.screenshot(shots / "relay_progress_a.png")) &&
                  hurt(b.screenshot(shots / "relay_progress_b.png"));
    }
    EXPECT_TRUE(hit) << "no damage on both screens in time";
    a.tap("F1");
    std::this_thread::sleep_for(700ms);
    a.screenshot(shots / "relay_connection_f1.png");
    for (const GameWindow* game : {&a, &b})
        EXPECT_EQ(game->log().find("matches differ"), std::string::npos) << game->log();
}
