#pragma once
// A training session: the same Game a match runs, with the player's fighter in slot 0 and the
// dummy in slot 1, and what training adds around it: the dummy, the settings, the reset points,
// the frame meter, the input logs, the combo counters and the last move of each fighter. All of
// that lives here; the match snapshot holds nothing of training, and the overlays read the match
// and this session when they draw.
//
// Per frame the driver hands step() the player's buttons. The clock stays still, health refills
// after a second without being hit, and no hit knocks a fighter out: when the opponent shows a
// hit box that could take the last of a fighter's health, the health refills before the step.
// A position reset loads a snapshot saved when the session began, so it is exact.

#include "fight/game_state.h"
#include "fight/overlay_feed.h"
#include "fight/training_dummy.h"
#include "services/training_settings.h"

#include <array>
#include <cstdint>
#include <memory>

class TrainingSession {
public:
    static constexpr int PlayerSlot = 0;
    static constexpr int DummySlot = 1;
    static constexpr int FullHealth = 100;
    // Frames without being hit before health refills.
    static constexpr int RefillFrames = 60;

    enum ResetPoint : int { Centre, LeftCorner, RightCorner, RoundStart, ResetPoints };
    static const char* const ResetPointName[ResetPoints];

    struct Snapshot {
        Game::SaveState state;
        Camera camera;
    };

    TrainingSession(const Player::Config& fighter, const Player::Config& dummyFighter,
                    const TrainingSettings& settings, uint64_t seed);

    // One frame: the player's buttons, or, while recording, the dummy's.
    void step(Button::Flag pad);
    // Loads the snapshot of a reset point and clears the meter and the combos.
    void reset(ResetPoint point);
    const Snapshot& resetSnapshot(ResetPoint point) const { return points[point]; }

    // Recording into the settings' recording slots and playing them back.
    void startRecording(int slot);
    void stopRecording();
    void playRecording();
    bool recording() const { return dummy.recording(); }
    int recordingSlot() const { return dummy.recordingSlot(); }
    int recordedFrames() const;
    bool playing() const { return dummy.playing(); }
    int playingSlot() const { return dummy.playingSlot(); }

    Game& game() { return *match; }
    const Game& game() const { return *match; }
    TrainingSettings settings;

    // The meter, the input logs, the combos and the last moves the overlays read.
    const OverlayFeed& feed() const { return overlays; }
    const FrameMeter& meter() const { return overlays.meter(); }
    const InputLog& inputs(int fighter) const { return overlays.inputs(fighter); }
    const ComboCounter& combo(int fighter) const { return overlays.combo(fighter); }
    // The custom move a fighter performs now, or performed last; -1 before its first.
    int lastMove(int fighter) const { return overlays.lastMove(fighter); }
    // The buttons each fighter was given on the last step.
    Button::Flag lastInput(int fighter) const { return given[fighter == DummySlot ? 1 : 0]; }

private:
    // A Game is large (four fighters and their step buffers): kept on the heap.
    std::unique_ptr<Game> match;
    TrainingDummy dummy;
    std::array<Snapshot, ResetPoints> points{};
    OverlayFeed overlays;
    std::array<Button::Flag, 2> given{};
    std::array<int, 2> unhurt{}; // frames since each fighter was last hit

    void holdClock();
    void refillHealth();
    void saveResetPoints();
    void afterStep();
};
