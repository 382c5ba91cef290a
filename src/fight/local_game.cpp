#include "fight/local_game.h"

#include "app/globals.h"
#include "fight/game_state.h"
#include "fight/local_game_pause.h"

#include <SFML/Window/Keyboard.hpp>

#include <memory>
#include <optional>

namespace {
constexpr int Keyboard = 8;
} // namespace

bool LocalGame::run(std::vector<Player::Config> configs) {
    // A Game holds four fighters and its step buffers: too large to keep on the stack comfortably.
    auto game = std::make_unique<Game>();
    game->init(static_cast<int>(configs.size()), 3, 99);
    for (size_t i = 0; i < configs.size() && i < 4; i++) {
        game->players[i].seat = static_cast<int32_t>(i);
        game->players[i].setConfig(configs[i]);
    }
    // The match stands still while the overlay shows: no input is read and no step is taken.
    std::optional<PauseOverlay> pause;
    while (g::video.isOpen()) {
        g::input.pollEvents();
        if (pause) {
            const PauseOverlay::Choice choice = pause->update(game->playerCount);
            if (choice == PauseOverlay::Choice::Leave) return true;
            if (choice == PauseOverlay::Choice::Resume) pause.reset();
        } else if (g::input.pressed(Keyboard, sf::Keyboard::Escape)) {
            pause.emplace();
        } else {
            for (int j = 0; j < game->playerCount; j++)
                game->players[j].input = game->players[j].readInput();
            game->advanceFrame();
        }
        g::video.clear();
        game->draw();
        if (pause) pause->draw();
        g::video.display();
        if (game->done()) return true;
    }
    return false;
}
