#include "fight/local_game.h"

#include "app/globals.h"
#include "fight/game_state.h"

#include <memory>

bool LocalGame::run(std::vector<Player::Config> configs) {
    // A Game holds four fighters and its step buffers: too large to keep on the stack comfortably.
    auto game = std::make_unique<Game>();
    game->init(static_cast<int>(configs.size()), 3, 99);
    for (size_t i = 0; i < configs.size() && i < 4; i++) {
        game->players[i].seat = static_cast<int32_t>(i);
        game->players[i].setConfig(configs[i]);
    }
    while (g::video.isOpen()) {
        g::input.pollEvents();
        for (int j = 0; j < game->playerCount; j++)
            game->players[j].input = game->players[j].readInput();
        game->advanceFrame();
        g::video.clear();
        game->draw();
        g::video.display();
        if (game->done()) return true;
    }
    return false;
}
