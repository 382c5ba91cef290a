#include "ui/net_game_screen.h"

#include "input/input_interpreter.h"
#include "net/net_game.h"
#include "net/net_watch.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/connection_overlay.h"
#include "ui/frame_loop.h"
#include "ui/lobby_browser.h"
#include "ui/hint_bar.h"
#include "ui/local_game_pause.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Keyboard.hpp>

#include <cctype>
#include <optional>
#include <string>

namespace {
// A line across the top of the window: who left, whose connection dropped, or a desync.
void drawNotice(const std::string& line) {
    const sf::Font* font = g::save.getFont("Anton-Regular");
    if (line.empty() || font == nullptr) return;
    g::video.setView(g::video.getDefaultView());
    const auto width = static_cast<float>(g::video.getSize().x);
    sf::RectangleShape band({width, 56});
    band.setPosition(0, 24);
    band.setFillColor(sf::Color(16, 16, 16, 220));
    g::video.draw(band);
    sf::Text text(sf::String::fromUtf8(line.begin(), line.end()), *font, 32);
    text.setFillColor(sf::Color(255, 210, 80));
    text.setOutlineColor(sf::Color::Black);
    text.setOutlineThickness(1);
    const sf::FloatRect bounds = text.getGlobalBounds();
    text.setPosition((width - bounds.width) / 2 - bounds.left, 24 + (56 - bounds.height) / 2 - bounds.top);
    g::video.draw(text);
}

// The checks before the match hold the game for a few seconds: the window says what it waits for.
void showChecking() {
    g::video.clear();
    drawNotice("Reaching the other players\u2026");
    g::video.display();
}
} // namespace

void NetGameScreen::play(const Player::Config& config) {
    std::string why;
    int failedRoom = -1;
    bool watched = false;
    while (g::video.isOpen()) {
        // The reason reads on from the sentence that introduces it.
        if (!watched && !why.empty() && std::isupper(static_cast<unsigned char>(why[0])) && why.size() > 1 &&
            std::islower(static_cast<unsigned char>(why[1])))
            why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        const Lobby::Room room = Lobby::run(
            config, why.empty() ? "" : (watched ? "" : "The match could not start: ") + why, failedRoom);
        if (!room.good()) return;
        // A spectator goes back to the lobby, which it leaves as a spectator of that room.
        watched = room.watching;
        why = watched ? watch(room) : run(room);
        if (why.empty() && !watched) return;
        failedRoom = room.code;
    }
}

std::string NetGameScreen::watch(const Lobby::Room& room) {
    showChecking();
    if (!NetWatch::start(room))
        return "Could not watch room " + std::to_string(room.code) + ": " + NetWatch::failure();
    const std::string line = "Watching room " + std::to_string(room.code) + "   Escape: back to the lobby";
    FrameLoop::run([&] {
        if (g::input.pressed(ControllerSlot::Keyboard, sf::Keyboard::Escape)) return false;
        NetWatch::step();
        // The backlog is played, not shown: the match appears once it is where the players are.
        if (NetWatch::caughtUp()) NetWatch::game.draw();
        std::string notice = NetWatch::watch.notice();
        if (notice.empty() && !NetWatch::caughtUp())
            notice =
                NetWatch::frames() == 0 ? "Asking for the match\u2026" : "Catching up with the match\u2026";
        drawNotice(notice);
        drawHintBar(g::video, line);
        return !NetWatch::finished();
    });
    NetWatch::close();
    const std::string& failed = NetWatch::failure();
    if (!failed.empty()) return "Could not watch room " + std::to_string(room.code) + ": " + failed;
    return "Stopped watching room " + std::to_string(room.code) + ".";
}

std::string NetGameScreen::run(Lobby::Room room) {
    showChecking();
    if (!NetGame::prepare(room)) return NetGame::failure();
    std::optional<PauseOverlay> menu;
    OverlayCanvas canvas;
    bool details = false;
    const bool open = FrameLoop::run([&] {
        if (g::input.pressed(ControllerSlot::Keyboard, sf::Keyboard::F1)) details = !details;
        // The match never pauses online: the menu only takes this player's buttons off the fighter.
        if (menu) {
            const PauseOverlay::Choice choice = menu->update(1);
            if (choice == PauseOverlay::Choice::Leave) {
                NetGame::leave();
                menu.reset();
            } else if (choice == PauseOverlay::Choice::Resume) {
                menu.reset();
            }
        } else if (g::input.pressed(ControllerSlot::Keyboard, sf::Keyboard::Escape) &&
                   !NetGame::watch.over()) {
            menu.emplace();
            menu->title = "Online match";
            menu->selection = PauseOverlay::Leave;
        }
        // Once a peer is gone or the matches differ, the match stands still under the notice.
        if (!NetGame::watch.over()) NetGame::step(!menu);
        NetGame::game.draw();
        if (const sf::Font* font = g::save.getFont("Anton-Regular"); font && NetGame::synchronised())
            ConnectionOverlay::draw(g::video, canvas, *font, NetGame::figures(), details);
        std::string notice = NetGame::watch.notice();
        if (!notice.empty() && !NetGame::desyncRecord().empty()) notice += " (details in save/desync)";
        drawNotice(!notice.empty() || NetGame::synchronised() ? notice : "Waiting for the other players\u2026");
        if (NetGame::game.state.matchOver && !menu)
            drawHintBar(g::video, HintBar::keyOf(0, Button::B) + " rematch   " +
                                      HintBar::keyOf(0, Button::D) +
                                      " end      Every player must ask for the rematch");
        if (menu) menu->draw(1);
        if (NetGame::finished()) return false;
        // The session's sends and receives run until the next frame is due.
        NetGame::idle();
        return true;
    });
    // A closed window is a leave too: the others are told so rather than waiting for silence.
    if (!open) {
        NetGame::leave();
        while (!NetGame::finished()) {
            NetGame::step(false);
            NetGame::idle();
        }
    }
    NetGame::close();
    return NetGame::failure();
}
