#pragma once
// Records a match while a driver plays it: the inputs of every step, the snapshot checksum every
// Replay::ChecksumInterval steps, and the header, and writes the replay to the folder when the
// match ends or is left. It only appends to memory while the match runs, so recording never costs
// a frame; the file is written once, after the last frame.
//
//     recorder.start(game, Replay::Local);        // after game.init and the fighters' configs
//     recorder.advance(game);                     // instead of game.advanceFrame(), every step
//     recorder.save(game);                        // when the match is over or left
//
// The online driver re-simulates frames after a late input: advance(game, frame) with an earlier
// frame replaces that frame and drops everything recorded after it, and keep(frames) drops the
// frames that were never confirmed before the replay is saved.

#include "fight/game_state.h"
#include "fight/replay.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

class ReplayRecorder {
public:
    // `cpuLevels[i]` is the computer's level on fighter i (0 or missing: a player).
    void start(const Game& game, const std::string& kind, std::span<const int> cpuLevels = {});
    // Records the inputs the fighters hold for step `frame`, then steps the match.
    void advance(Game& game, int64_t frame);
    void advance(Game& game) { advance(game, replay.frames()); }
    // Keeps the first `frames` frames only.
    void keep(int64_t frames);
    // Ends the recording: takes the match's result and writes the replay to the replay folder.
    // Empty when nothing was recorded or the file could not be written (said on standard error).
    std::filesystem::path save(const Game& game);

    bool recording() const { return started; }
    Replay replay;

private:
    bool started = false;
    int64_t stepped = 0; // frames recorded when the match last stepped
};
