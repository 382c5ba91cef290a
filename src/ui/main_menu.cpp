/*
 * Runs the home screen: `run` calls `frame` every frame, which draws the title, the entry list
 * through Menu::List and the hint bar, and returns the id of an entry chosen that frame. `act`
 * then runs that screen to its end inside the same frame callback, and the menu resumes afterwards
 * on the row kept in `hover`. Local matches, versus-computer fights and training each get a fresh
 * 64-bit seed.
 */
#include "ui/main_menu.h"

#include "input/input_interpreter.h"
#include "net/net_tools.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/character_select.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"
#include "ui/how_to_play.h"
#include "ui/lobby_browser.h"
#include "ui/local_game.h"
#include "ui/net_game_screen.h"
#include "ui/options.h"
#include "ui/training.h"
#include "ui/replay_list.h"
#include "ui/versus_cpu.h"

#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace {
const char* const Font = "Anton-Regular";

uint64_t freshSeed() {
    // Each of the two draws from std::random_device fills one 32-bit half of the seed.
    return (static_cast<uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
}

// The game's name over the entries, with a line saying what it is.
void drawTitle(sf::Vector2u window) {
    const sf::Font* font = g::save.getFont(Font);
    if (font == nullptr) return;
    sf::Text title("SKIRMORA", *font, 64);
    title.setFillColor(sf::Color(255, 200, 60));
    title.setOutlineColor(sf::Color::Black);
    title.setOutlineThickness(2);
    const sf::FloatRect box = title.getLocalBounds();
    // The x position is rounded to a whole pixel and both axes subtract the bounds' offset so the
    // glyphs, not the text origin, are placed.
    title.setPosition(std::round((static_cast<float>(window.x) - box.width) / 2 - box.left), 14 - box.top);
    g::video.draw(title);
    Menu::renderText("A fighting game for two or four players: build your fighter, then fight", Font,
                     sf::Color(190, 190, 200), Rectangle{0, 86, static_cast<float>(window.x), 24}, 0);
}

void localMatch(int players) {
    std::vector<int> levels;
    const std::vector<Player::Config> configs = CharacterSelect::run(players, &levels);
    // Any count other than `players` means no match starts.
    if (static_cast<int>(configs.size()) != players) return;
    // Seats handed to the computer in the select; each computer has a seed of its own.
    std::vector<LocalGame::CpuSeat> cpus;
    for (const int level : levels)
        cpus.push_back({level, freshSeed()});
    LocalGame::run(configs, cpus);
}
} // namespace

// clang-format off
const std::vector<Menu::Option> MainMenu::menuOptions = {
    Menu::Option(NetPlay, "NetPlay", Font),
    Menu::Option(Local2P, "Local 2P Fight", Font),
    Menu::Option(Local4P, "Local 4P Fight", Font),
    Menu::Option(VersusCpu, "Versus CPU", Font),
    Menu::Option(Training, "Training", Font),
    Menu::Option(Replays, "Replays", Font),
    Menu::Option(Settings, "Options", Font),
    Menu::Option(HowTo, "How to play", Font),
    Menu::Option(Exit, "Exit", Font),
};
// clang-format on

int MainMenu::hover = 0;

void MainMenu::netPlay() {
    const std::vector<Player::Config> configs = CharacterSelect::run(1);
    if (configs.size() != 1) return;
    // Drawn now, when online play needs it, and kept for the lobby and the match.
    if (g::save.port == 0) g::save.port = pickMatchPort();
    NetGameScreen::play(configs[0]);
}

Rectangle MainMenu::listArea(sf::Vector2u window) {
    // A window shorter than the title plus the hint bar gives an area of height 0, which
    // Menu::Table treats as unusable: it still navigates but draws nothing.
    const float height = static_cast<float>(window.y) - TitleHeight - HintBar::Height;
    return Rectangle{0, TitleHeight, static_cast<float>(window.x), std::max(height, 0.f)};
}

int MainMenu::frame() {
    const sf::Vector2u size = g::video.getSize();
    drawTitle(size);
    const int result =
        Menu::List(menuOptions, &hover, 0, listArea(size), static_cast<float>(Menu::fontHeight));
    using HintBar::keyOf;
    drawHintBar(g::video, keyOf(0, Button::Up) + " / " + keyOf(0, Button::Down) + " move   " +
                              keyOf(0, Button::B) +
                              " choose   or point and click      New here? Choose \"How to play\"");
    if (result != 0) return -1;
    // The entry's id, not its row: ids differ from display order, as NetPlay is row 0 but id 2.
    return menuOptions[static_cast<size_t>(hover)].id;
}

void MainMenu::act(int id) {
    switch (id) {
    case Local2P:
        localMatch(2);
        break;
    case Local4P:
        localMatch(4);
        break;
    case VersusCpu:
        // A new fight each time; the seed stays the same for the whole match.
        VersusCpu::run(freshSeed());
        break;
    case Training:
        Training::run(freshSeed());
        break;
    case NetPlay:
        netPlay();
        break;
    case Replays:
        ReplayList::run();
        break;
    case Settings:
        Options::run();
        break;
    case HowTo:
        HowToPlay::run();
        break;
    case Exit:
        // The frame callback in `run` always returns true, so closing the window here is the
        // menu's own way out.
        g::video.close();
        break;
    default:
        break;
    }
}

void MainMenu::run() {
    FrameLoop::run([] {
        const int chosen = frame();
        // `act` blocks until the chosen screen returns; the next menu frame only comes after it.
        if (chosen >= 0) act(chosen);
        return true;
    });
}
