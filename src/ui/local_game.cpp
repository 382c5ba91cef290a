#include "ui/local_game.h"

#include "fight/game_state.h"
#include "input/input_interpreter.h"
#include "input/seat_input.h"
#include "services/render_instance.h"
#include "ui/frame_loop.h"
#include "ui/local_game_pause.h"

#include <SFML/Window/Keyboard.hpp>

#include <memory>
#include <optional>

namespace {
constexpr int Keyboard = ControllerSlot::Keyboard;
} // namespace

bool LocalGame::run(std::vector<Player::Config> configs) {
    // A Game holds four fighters and its step buffers: too large to keep on the stack comfortably.
    auto game = std::make_unique<Game>();
    game->init(static_cast<int>(configs.size()));
    for (size_t i = 0; i < configs.size() && i < 4; i++) {
        game->players[i].seat = static_cast<int32_t>(i);
        game->players[i].setConfig(configs[i]);
    }
    // The match stands still while the overlay shows: no input is read and no step is taken.
    std::optional<PauseOverlay> pause;
    bool left = false;
    FrameLoop::run([&] {
        if (pause) {
            const PauseOverlay::Choice choice = pause->update(game->playerCount);
            if (choice == PauseOverlay::Choice::Leave) {
                left = true;
                return false;
            }
            if (choice == PauseOverlay::Choice::Resume) pause.reset();
        } else if (g::input.pressed(Keyboard, sf::Keyboard::Escape)) {
            pause.emplace();
        } else {
            for (int j = 0; j < game->playerCount; j++)
                game->players[j].input = SeatInput::read(game->players[j].seat);
            game->advanceFrame();
        }
        game->draw();
        if (pause) pause->draw();
        return !game->done();
    });
    return left || game->done();
}
