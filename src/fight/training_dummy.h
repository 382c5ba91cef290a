#pragma once
// The training dummy: gives one fighter of a match its buttons each frame from the training
// settings, like a player would, so everything it does goes through the input history and the
// move selection. It stands, crouches or jumps; guards never, always, after it was first hit or
// at random; answers leaving block stun or getting up with a move of its own or a recording;
// and is otherwise idle, played by the computer opponent, or plays recordings back. While the
// player records, the player's buttons drive it and are written into a recording slot.
//
// Its memory (guard state, the recording being played, the move being typed) lives here and not
// in the match snapshot; a position reset calls stop().

#include "fight/cpu_move_table.h"
#include "fight/cpu_opponent.h"
#include "fight/cpu_random.h"
#include "model/button.h"
#include "services/training_settings.h"

#include <cstdint>
#include <memory>
#include <vector>

class Game;

class TrainingDummy {
public:
    // After this many frames without being struck or blocking, a guard "after the first hit"
    // waits for a first hit again.
    static constexpr int CalmFrames = 60;

    // `slot` is the dummy's fighter in `game`, whose configuration is set and resolved.
    TrainingDummy(const Game& game, int slot, uint64_t seed);

    // The dummy's buttons for this frame, read from the match before the step.
    Button::Flag think(const Game& game, const TrainingSettings& settings);

    // Recording: the player's buttons (seen from the dummy's `facing`) go into `slot`, for at
    // most TrainingSettings::RecordingFrames frames.
    void startRecording(int slot, TrainingSettings& settings);
    Button::Flag recordFrame(Button::Flag pad, int facing, TrainingSettings& settings);
    void stopRecording() { recordSlot = -1; }
    bool recording() const { return recordSlot >= 0; }
    int recordingSlot() const { return recordSlot; }

    // Plays the chosen slot (or a random recorded one) once, from its first frame; nothing when
    // that slot is empty.
    void playNow(const TrainingSettings& settings);
    bool playing() const { return playSlot >= 0; }
    int playingSlot() const { return playSlot; }

    // Forgets what it was doing: playback, a move being typed, a pending reaction, the guard.
    void stop();

    // Recording words are stored as seen from the fighter's facing: left and right swap sides
    // for a fighter facing left, so the same word is "back" or "forward" on either side.
    static uint32_t toFacing(Button::Flag flag, int facing);
    static Button::Flag fromFacing(uint32_t word, int facing);

    // Whether `attacker` shows hit boxes now, which could strike on the coming step.
    static bool threatens(const Player& attacker);

private:
    int slot = 1;
    CpuRandom random;
    CpuMoveTable table;
    std::unique_ptr<CpuOpponent> computer;
    int computerLevel = 0;

    int recordSlot = -1;
    int playSlot = -1;
    size_t playAt = 0;
    bool playLoop = false;
    std::vector<CpuKey> typing;
    size_t typeAt = 0;

    int32_t previousMove = -1;
    bool reactionDue = false;
    bool guardArmed = false;
    int calm = 0;
    bool threatBefore = false;
    bool blockThisThreat = false;

    void observe(const Player& me, const Player& them, const TrainingSettings& settings);
    void startPlayback(const TrainingSettings& settings, bool loop);
    // The next frame of the recording being played, seen from `facing`.
    Button::Flag nextRecorded(const TrainingSettings& settings, int facing);
    bool guarding(const Player& them, const TrainingSettings& settings) const;
    Button::Flag standing(const Player& me, const Player& them, const TrainingSettings& settings) const;
    Button::Flag react(const Player& me, const TrainingSettings& settings);
};
