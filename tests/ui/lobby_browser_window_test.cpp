// The lobby browser leaves like every other screen: Escape or player 1's D, whether the key
// reaches the game or only Dear ImGui (which keeps the keys while the pointer rests on its window).
// Its requests run beside the frames: a lobby that is slow, silent, gone or refusing never holds
// the window, and the line under it says what happened.
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/lobby_browser.h"

#include "data/shipped_data.h"
#include "platform/imgui_sfml.h"
#include "support/fake_lobby.h"
#include "support/sim_moves.h"
#include "support/store_workdir.h"
#include "ui/screen_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {
using Key = sf::Keyboard;
using screen_input::runFrame;

void imguiKey(sf::Event::EventType type, Key::Key key) {
    sf::Event event{};
    event.type = type;
    event.key.code = key;
    ImGui::SFML::ProcessEvent(event);
}

TEST(LobbyBrowser, EscapeAndPlayerOnesDLeaveOtherKeysDoNot) {
    StoreWorkDir dir;
    screen_input::openWindow();
    g::save.loadButtonConfig(0);
    g::save.loadButtonConfig(1);
    struct Case {
        const char* what;
        Key::Key key;
        bool leaves;
    };
    const Case cases[] = {
        {"Escape", Key::Escape, true},   {"player 1's D", Key::O, true},
        {"player 1's B", Key::J, false}, {"player 2's D", Key::Numpad6, false},
        {"a letter", Key::X, false},
    };
    for (const bool throughImGuiOnly : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (throughImGuiOnly ? " (Dear ImGui only)" : ""));
            Lobby::Browser browser;
            auto frame = [&browser] { return browser.frame(); };
            EXPECT_TRUE(runFrame(frame));
            bool stays;
            if (throughImGuiOnly) {
                screen_input::startFrame();
                imguiKey(sf::Event::KeyPressed, c.key);
                g::video.clear();
                stays = frame();
                g::video.display();
                screen_input::startFrame();
                imguiKey(sf::Event::KeyReleased, c.key);
                g::video.clear();
                stays = frame() && stays;
                g::video.display();
            } else {
                stays = runFrame(frame, {c.key});
            }
            EXPECT_EQ(stays, !c.leaves);
            EXPECT_EQ(browser.finish().code, -1);
        }
    }
}

using Step = Lobby::Browser::Step;

// Frames until `done` holds, at most 2000 of them (about ten seconds).
bool framesUntil(Lobby::Browser& browser, const std::function<bool()>& done, bool* stayed = nullptr) {
    for (int i = 0; i < 2000; i++) {
        const bool stays = runFrame([&browser] { return browser.frame(); });
        if (stayed) *stayed = stays;
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string reasonOf(const std::string& body) {
    return nlohmann::json::parse(body).value("reason", "");
}

// A lobby that accepts this player in room 7 of two, until told otherwise.
struct RoomLobby {
    std::string status = R"({"response":"OK","code":7,"player_max":2,"player_count":1,"player_data":[{"remote":"localhost","config":"{}"}]})";
    FakeLobby lobby{[this](const std::string& body) {
        const std::string reason = reasonOf(body);
        if (reason == "list-room") return std::string(R"({"response":"OK","rooms":[]})");
        if (reason == "status-room") return status;
        return std::string(R"({"response":"OK"})");
    }};
};

TEST(LobbyBrowser, SaysSoWhenTheLobbyCannotBeReachedAndKeepsDrawing) {
    StoreWorkDir dir;
    screen_input::openWindow();
    g::save.serverList = {"http://127.0.0.1:1/"};
    Lobby::Browser browser;
    EXPECT_EQ(browser.step(), Step::List) << "the rooms are asked for at once";
    EXPECT_EQ(browser.statusLine(), "contacting the lobby\u2026");
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None; }));
    EXPECT_TRUE(contains(browser.statusLine(), "The rooms could not be listed: the lobby could not be reached"))
        << browser.statusLine();
    g::save.serverList = {};
}

// A lobby that takes the connection and says nothing: frames go on while it is asked, far faster
// than its silence, and the time-out is named.
TEST(LobbyBrowser, ASilentLobbyNeverHoldsTheFrames) {
    StoreWorkDir dir;
    screen_input::openWindow();
    FakeLobby lobby([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
        return std::string(R"({"response":"OK","rooms":[]})");
    });
    Lobby::Browser browser;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; i++)
        EXPECT_TRUE(runFrame([&browser] { return browser.frame(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
        << "a frame waited for the lobby";
    EXPECT_EQ(browser.statusLine(), "contacting the lobby\u2026");
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None; }));
    EXPECT_TRUE(contains(browser.statusLine(), "the lobby did not answer in time")) << browser.statusLine();
}

// Polls that go unanswered: the first two keep the room and say so, the third gives it up.
TEST(LobbyBrowser, AStatusPollThatMissesTwiceKeepsTheRoom) {
    StoreWorkDir dir;
    screen_input::openWindow();
    RoomLobby fake;
    Lobby::Browser browser;
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None; }));
    browser.room.code = 7;
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::Status; }));
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None; }));
    EXPECT_EQ(browser.room.player_count, 1);
    fake.lobby.stop();
    for (int missed = 1; missed <= Lobby::Browser::MissedPollLimit; missed++) {
        SCOPED_TRACE("poll " + std::to_string(missed));
        browser.countdown = 0;
        ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::Status; }));
        bool stayed = false;
        ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None; }, &stayed));
        EXPECT_TRUE(stayed);
        if (missed < Lobby::Browser::MissedPollLimit) {
            EXPECT_EQ(browser.room.code, 7);
            EXPECT_EQ(browser.missedPolls(), missed);
            EXPECT_TRUE(contains(browser.statusLine(), "The lobby missed a poll (" + std::to_string(missed) +
                                                            " of 3), still in room 7"))
                << browser.statusLine();
        } else {
            EXPECT_EQ(browser.room.code, -1);
            EXPECT_TRUE(contains(browser.statusLine(), "Room 7 was given up: the lobby could not be reached"))
                << browser.statusLine();
        }
    }
}

// The lobby's own word that the room is not ours any more ends the room view at once, with it.
TEST(LobbyBrowser, ARefusedPollLeavesTheRoomWithTheLobbysReason) {
    StoreWorkDir dir;
    screen_input::openWindow();
    RoomLobby fake;
    fake.status = R"({"response":"not a member of room 7"})";
    Lobby::Browser browser;
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None; }));
    browser.room.code = 7;
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.room.code == -1; }));
    EXPECT_TRUE(contains(browser.statusLine(), "Room 7 is no longer yours: the lobby refused: not a member"))
        << browser.statusLine();
}

// Escape in a room that is not full tells the lobby, and the screen ends once it has answered.
TEST(LobbyBrowser, EscapeInARoomGivesItBackBeforeTheScreenEnds) {
    StoreWorkDir dir;
    screen_input::openWindow();
    g::save.loadButtonConfig(0);
    RoomLobby fake;
    Lobby::Browser browser;
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None; }));
    browser.room.code = 7;
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None && browser.room.player_count == 1; }));
    EXPECT_TRUE(runFrame([&browser] { return browser.frame(); }, {Key::Escape})) << "the lobby is told first";
    EXPECT_EQ(browser.step(), Step::Leave);
    bool stayed = true;
    ASSERT_TRUE(framesUntil(browser, [&] { return !stayed; }, &stayed));
    EXPECT_EQ(reasonOf(fake.lobby.received().back()), "leave-room");
    EXPECT_EQ(browser.finish().code, -1);
}

// After a match that could not start, the browser gives its room back, lists the rooms and keeps
// the reason on screen.
TEST(LobbyBrowser, AFailedStartLeavesItsRoomAndKeepsTheReason) {
    StoreWorkDir dir;
    screen_input::openWindow();
    RoomLobby fake;
    Lobby::Browser browser("The match could not start: player 2 (127.0.0.1:9) could not be reached", 7);
    EXPECT_EQ(browser.step(), Step::Leave);
    ASSERT_TRUE(framesUntil(browser, [&] { return browser.step() == Step::None; }));
    const std::vector<std::string> bodies = fake.lobby.received();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(bodies[0]).value("code", 0), 7);
    EXPECT_EQ(reasonOf(bodies[0]), "leave-room");
    EXPECT_EQ(reasonOf(bodies[1]), "list-room");
    EXPECT_EQ(browser.room.code, -1);
    EXPECT_EQ(browser.statusLine(), "The match could not start: player 2 (127.0.0.1:9) could not be reached");
}
} // namespace

namespace {
// The room view shows each member's fighter as a picture: two fighters that differ give different
// pictures, and one that did not change is not drawn again.
TEST(LobbyBrowser, RoomMembersAreShownByTheirFightersPictures) {
    shipped::DataWorkDir dir;
    screen_input::openWindow();
    for (const char* cloth : {"skin", "shirt"})
        ASSERT_NE(g::save.getClothing(std::string("data/clothing/") + cloth), nullptr) << cloth;
    Player::Config plain = sim::registerMoveset();
    plain.clothes = {{"skin", 220, 180, 150}};
    Player::Config dressed = plain;
    dressed.clothes.push_back({"shirt", 200, 40, 40});
    Lobby::Browser browser;
    const auto pixels = [&](size_t slot, const Player::Config& fighter) {
        const sf::Texture* picture = browser.portrait(slot, fighter);
        return picture ? picture->copyToImage() : sf::Image();
    };
    const sf::Image first = pixels(0, plain);
    ASSERT_GT(first.getSize().x, 0u);
    const sf::Texture* stored = browser.portrait(0, plain);
    EXPECT_EQ(browser.portrait(0, plain), stored) << "an unchanged fighter keeps its picture";
    const sf::Image other = pixels(1, dressed);
    ASSERT_EQ(other.getSize(), first.getSize());
    bool differs = false;
    bool drawn = false;
    const sf::Color corner = first.getPixel(0, 0);
    for (unsigned y = 0; y < first.getSize().y; y++)
        for (unsigned x = 0; x < first.getSize().x; x++) {
            differs = differs || first.getPixel(x, y) != other.getPixel(x, y);
            drawn = drawn || first.getPixel(x, y) != corner;
        }
    EXPECT_TRUE(drawn) << "the fighter is drawn over the sky";
    EXPECT_TRUE(differs) << "a shirt shows";
}
} // namespace
