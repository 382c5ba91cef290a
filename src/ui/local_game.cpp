#include "ui/local_game.h"

#include "fight/cpu_opponent.h"
#include "fight/game_state.h"
#include "fight/replay_recorder.h"
#include "input/input_interpreter.h"
#include "input/seat_input.h"
#include "services/render_instance.h"
#include "ui/frame_loop.h"
#include "ui/hint_bar.h"
#include "ui/local_game_pause.h"

#include <SFML/Window/Keyboard.hpp>

#include <memory>
#include <optional>

namespace {
constexpr int Keyboard = ControllerSlot::Keyboard;

// At the rematch vote the computer follows the players: it agrees to a rematch once one of them
// has asked for it and stays silent otherwise, so a player's "end" ends the match. With no player
// in the match it votes to end.
Button::Flag cpuVote(const Game& game, const std::vector<std::unique_ptr<CpuOpponent>>& cpu) {
    Button::Flag vote;
    bool anyPlayer = false;
    for (int j = 0; j < game.playerCount; j++) {
        if (cpu[static_cast<size_t>(j)]) continue;
        anyPlayer = true;
        if (game.state.rematch[j] > 0) vote.B = 1;
    }
    if (!anyPlayer) vote.D = 1;
    return vote;
}
// The rematch vote's keys, seat by seat; the computer's seats follow the players.
std::string voteKeys(const Game& game, const std::vector<std::unique_ptr<CpuOpponent>>& cpu) {
    std::string text;
    for (int j = 0; j < game.playerCount; j++) {
        text += (j > 0 ? "      P" : "P") + std::to_string(j + 1) + ": ";
        if (cpu[static_cast<size_t>(j)])
            text += "computer follows";
        else
            text += HintBar::keyOf(game.players[j].seat, Button::B) + " rematch   " +
                    HintBar::keyOf(game.players[j].seat, Button::D) + " end";
    }
    return text;
}
} // namespace

bool LocalGame::run(std::vector<Player::Config> configs, std::vector<CpuSeat> cpus) {
    // A Game holds four fighters and its step buffers: too large to keep on the stack comfortably.
    auto game = std::make_unique<Game>();
    game->init(static_cast<int>(configs.size()));
    for (size_t i = 0; i < configs.size() && i < 4; i++) {
        game->players[i].seat = static_cast<int32_t>(i);
        game->players[i].setConfig(configs[i]);
    }
    std::vector<std::unique_ptr<CpuOpponent>> cpu(static_cast<size_t>(game->playerCount));
    for (int i = 0; i < game->playerCount && i < static_cast<int>(cpus.size()); i++)
        if (cpus[static_cast<size_t>(i)].level > 0)
            cpu[static_cast<size_t>(i)] = std::make_unique<CpuOpponent>(
                *game, i, cpus[static_cast<size_t>(i)].level, cpus[static_cast<size_t>(i)].seed);
    std::vector<int> levels;
    for (const CpuSeat& seat : cpus)
        levels.push_back(seat.level);
    ReplayRecorder recorder;
    recorder.start(*game, Replay::Local, levels);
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
            for (int j = 0; j < game->playerCount; j++) {
                const std::unique_ptr<CpuOpponent>& computer = cpu[static_cast<size_t>(j)];
                if (!computer)
                    game->players[j].input = SeatInput::read(game->players[j].seat);
                else if (game->state.matchOver)
                    game->players[j].input = cpuVote(*game, cpu);
                else
                    game->players[j].input = computer->think(*game);
            }
            recorder.advance(*game);
        }
        game->draw();
        if (game->state.matchOver && !pause) drawHintBar(g::video, voteKeys(*game, cpu));
        if (pause) pause->draw(game->playerCount);
        return !game->done();
    });
    recorder.save(*game);
    return left || game->done();
}
