#include "ui/main_menu.h"

#include "input/input_interpreter.h"
#include "net/net_tools.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/character_select.h"
#include "ui/frame_loop.h"
#include "ui/local_game.h"
#include "ui/net_game_screen.h"
#include "ui/options.h"
#include "ui/training.h"
#include "ui/replay_list.h"
#include "ui/versus_cpu.h"

#include <random>

namespace {
const char* const Font = "Anton-Regular";

uint64_t freshSeed() {
    return (static_cast<uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
}

void localMatch(int players) {
    std::vector<int> levels;
    const std::vector<Player::Config> configs = CharacterSelect::run(players, &levels);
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

int MainMenu::frame() {
    const sf::Vector2u size = g::video.getSize();
    const int result = Menu::List(menuOptions, &hover, 0,
                                  Rectangle{0, 0, static_cast<float>(size.x), static_cast<float>(size.y)},
                                  static_cast<float>(Menu::fontHeight));
    if (result != 0) return -1;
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
    case Exit:
        g::video.close();
        break;
    default:
        break;
    }
}

void MainMenu::run() {
    FrameLoop::run([] {
        const int chosen = frame();
        if (chosen >= 0) act(chosen);
        return true;
    });
}
