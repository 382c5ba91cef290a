// The lobby browser leaves like every other screen: Escape or player 1's D, whether the key
// reaches the game or only Dear ImGui (which keeps the keys while the pointer rests on its window).
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/lobby_browser.h"

#include "platform/imgui_sfml.h"
#include "support/store_workdir.h"
#include "ui/screen_input.h"

#include <gtest/gtest.h>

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
// The browser asks for the rooms as it opens, so a lobby that cannot be reached says so at once,
// in the window; one that answers leaves nothing to say.
TEST(LobbyBrowser, AnUnreachableLobbySaysSoAsTheBrowserOpens) {
    StoreWorkDir dir;
    screen_input::openWindow();
    const std::vector<std::string> servers = g::save.serverList;
    struct Case {
        std::vector<std::string> servers;
        const char* says;
    };
    const Case cases[] = {
        {{"http://127.0.0.1:1/"}, "Lobby http://127.0.0.1:1/: the lobby could not be reached"},
        {{}, "No lobby named: put the address of one on the first line of save/serverList."},
    };
    for (const Case& c : cases) {
        g::save.serverList = c.servers;
        Lobby::Browser browser;
        EXPECT_TRUE(runFrame([&browser] { return browser.frame(); }));
        EXPECT_EQ(browser.problem.rfind(c.says, 0), 0u) << browser.problem;
    }
    g::save.serverList = servers;
}
} // namespace
