#pragma once
// The replay player: watches a recorded match with pause, frame steps, 2x and 4x speed, rewind and
// jumps between rounds. Opening a replay plays it through once, silently, keeping a snapshot
// every second (so any moment is at most a second of steps away), the first frame of every round
// and the checksums' verdict: a replay that no longer matches plays up to the last frame a
// checksum vouched for and says so, rather than showing a different fight. Tab shows training's
// overlays over a two-fighter replay: boxes, inputs, frame meter, combos and move data, fed as
// the frames are played (after a jump, from the second it restarts at).

#include "fight/overlay_feed.h"
#include "fight/replay.h"
#include "fight/replay_playback.h"
#include "fight/training_overlay.h"
#include "platform/math.h"
#include "services/training_settings.h"

#include <cstdint>
#include <string>
#include <vector>

class ReplayPlayer {
public:
    static constexpr int Speeds[] = {1, 2, 4};

    // False, with `problem`, when the replay cannot be set up. `replay` must outlive the player.
    bool open(const Replay& replay, std::string& problem);

    // One displayed frame: this frame's keys, then the steps they ask for. False once left.
    bool update();
    void draw();

    // Moves to `frame` (clamped to what can be shown) from the nearest snapshot, without sound.
    void seek(int64_t frame);
    // Training's overlays on or off; false (and nothing changes) for a replay of more than two.
    bool showOverlays(bool on);
    bool overlaysShown() const { return overlays; }
    const OverlayFeed& feed() const { return fed; }
    // One frame forward, without sound.
    void stepFrame();
    // Normal play: `speed` frames, with sound, pausing at the end.
    void play();
    // The first frame of the round before or after the one shown.
    void jumpRound(int direction);

    int64_t frame() const { return playback.frame(); }
    // The last frame that can be shown.
    int64_t lastFrame() const { return end; }
    const Game& game() const { return playback.game(); }
    const std::vector<int64_t>& roundStarts() const { return rounds; }
    const std::optional<ReplayPlayback::Mismatch>& mismatch() const { return playback.mismatch; }

    bool paused = false;
    int speed = 1;
    // What just happened, shown at the top.
    std::string status;

private:
    struct Keyframe {
        Game::SaveState match;
        Camera camera;
    };
    ReplayPlayback playback;
    const Replay* source = nullptr;
    OverlayFeed fed;
    TrainingOverlay overlay;
    TrainingSettings shown;
    bool overlays = false;
    std::vector<Keyframe> keyframes; // keyframes[k] is frame k * Replay::ChecksumInterval
    std::vector<int64_t> rounds;
    int64_t end = 0;

    // One frame of the replay, with the overlays fed; false at its end.
    bool advance();
    void keepKeyframe();
    void restoreKeyframe(size_t index);
};

namespace ReplayPlayerScreen {
// Plays the replay until the player leaves or the window closes. Empty, or why it cannot play.
std::string run(const Replay& replay);
} // namespace ReplayPlayerScreen
