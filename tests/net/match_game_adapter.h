#pragma once
// The real match as a game of the rollback test harness: the session saves the match snapshot
// with the frame number beside it, so that a test can tell at which frame something happened
// however often rollbacks replayed it.

#include "fight/game_state.h"
#include "net/rollback/support/session_harness.h"

#include <functional>
#include <vector>

class MatchGameAdapter final : public rollback_test::GameAdapter {
public:
    struct Block {
        Game::SaveState match;
        int32_t frame;
    };

    MatchGameAdapter(const std::vector<Player::Config>& fighters, int roundsToWin, int roundTime) {
        for (size_t i = 0; i < fighters.size() && i < 4; i++)
            game.players[i].setConfig(fighters[i]);
        game.init(static_cast<int>(fighters.size()), roundsToWin, roundTime);
    }
    size_t stateSize() const override { return sizeof(Block); }
    void saveTo(void* block) const override { *static_cast<Block*>(block) = {game.saveState(), frame}; }
    void loadFrom(const void* block) override {
        const Block& b = *static_cast<const Block*>(block);
        game.loadState(b.match);
        frame = b.frame;
    }
    void step(const uint32_t inputs[4]) override {
        const bool wasOver = game.state.matchOver;
        for (int i = 0; i < game.playerCount; i++)
            game.players[i].input = Button::Flag::fromWord(inputs[i]);
        game.advanceFrame();
        if (afterStep) afterStep(game, frame);
        // Written each time the frame is played, so a replayed frame corrects a guessed one.
        if (restartedAt.size() <= static_cast<size_t>(frame))
            restartedAt.resize(static_cast<size_t>(frame) + 1);
        restartedAt[static_cast<size_t>(frame)] = wasOver && !game.state.matchOver;
        frame++;
    }
    int32_t checksum() const override {
        const uint64_t sum = snapshotChecksum(game.saveState());
        return static_cast<int32_t>(sum ^ (sum >> 32));
    }

    Game game;
    int32_t frame = 0;
    // Whether the step of each frame started a new match.
    std::vector<bool> restartedAt;
    // Changes the match after the step of `frame`: a peer that goes its own way.
    std::function<void(Game&, int32_t frame)> afterStep;
};
