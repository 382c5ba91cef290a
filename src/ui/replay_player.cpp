/*
 * Implements the replay player. open plays the whole replay once with the sound muted, storing a
 * snapshot and camera every checksum interval and the first frame of each round, then goes back to
 * the first snapshot. Every later move in time goes through seek, which restores the nearest
 * snapshot at or before the target and steps forward, unless the target lies a little ahead.
 * update reads this frame's keys and picks pause, step, rewind, speed, a round jump or normal
 * play; draw renders the match, the overlays and the bottom bands. The overlay feed is cleared on
 * every restore, so it knows only the frames stepped since then.
 */
#include "ui/replay_player.h"

#include "input/input_interpreter.h"
#include "services/audio.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/frame_loop.h"
#include "ui/menu.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Window/Keyboard.hpp>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int Keyboard = ControllerSlot::Keyboard;
// Snapshots use the checksums' spacing, so keyframe k sits at frame k * Interval.
constexpr int Interval = Replay::ChecksumInterval;
const char* const Font = "Anton-Regular";
const char* const Help = "Space pause   Left/Right step (hold Left to rewind)   Up/Down speed   PgUp/PgDn "
                         "round   Home start   Tab overlays   Esc back";

bool key(sf::Keyboard::Key k) {
    return g::input.pressed(Keyboard, k);
}

bool seatButton(int button) {
    // Only seat 0's bindings are read, so the first seat's controller can pause and leave
    // alongside the keyboard.
    const Button::Config bindings = g::save.getButtonConfig(0);
    return g::input.pressed(bindings.index, bindings.button[button]);
}

// Frames as minutes and seconds of match time: 8130 is "2:15".
std::string clock(int64_t frames) {
    // Whole seconds; any part of a second is dropped.
    const int64_t seconds = frames / Game::StepsPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::string outcome(int winner) {
    if (winner == 0 || winner == 1) return "team " + std::to_string(winner + 1) + " won";
    // Any other winner reads as a match left early, including the -1 that play passes when the
    // match is not over.
    return winner == Game::Draw ? "a draw" : "the match was left before its end";
}

// Runs `steps` without a sound, whatever the audio was doing.
template <class Steps> void silently(Steps steps) {
    // Puts back the earlier mute state rather than unmuting, so a player who had muted stays
    // muted.
    const bool wasMuted = g::audio.isMuted();
    g::audio.setMuted(true);
    steps();
    g::audio.setMuted(wasMuted);
}
} // namespace

bool ReplayPlayer::open(const Replay& replay, std::string& problem) {
    bool started = false;
    // Kept as a pointer to the caller's replay; advance reads inputs from it while overlays are
    // on.
    source = &replay;
    keyframes.clear();
    // Round starts always begin with frame 0, so jumpRound always has an entry to land on.
    rounds = {0};
    silently([&] {
        // Setting the match up calls the round and starts the music: not while preparing.
        started = playback.start(replay, problem);
        if (!started) return;
        keepKeyframe();
        int32_t round = playback.game().state.round;
        // Steps until playback stops, keeping a keyframe at every multiple of Interval and the
        // frame at which the round number changes.
        while (playback.step()) {
            if (playback.frame() % Interval == 0) keepKeyframe();
            if (playback.game().state.round != round) {
                round = playback.game().state.round;
                rounds.push_back(playback.frame());
            }
        }
    });
    if (!started) return false;
    // A checksum mismatch cuts the range that can be shown at the mismatch frame; otherwise it is
    // the replay's full length.
    end = playback.mismatch ? playback.mismatch->frame : playback.frames();
    // Round starts past `end` are dropped so round jumps never seek beyond what can be shown; 0
    // always stays because end is never negative.
    while (!rounds.empty() && rounds.back() > end)
        rounds.pop_back();
    // The pre-pass left the match at its end; keyframe 0 brings back frame 0 and its camera.
    restoreKeyframe(0);
    paused = false;
    speed = 1;
    status = playback.mismatch ? playback.mismatch->text() : "Playing";
    return true;
}

void ReplayPlayer::keepKeyframe() {
    keyframes.push_back({playback.game().saveState(), g::video.camera});
}

void ReplayPlayer::restoreKeyframe(size_t index) {
    // The frame is computed from the index, which holds because keyframes are pushed exactly at
    // frame 0 and every multiple of Interval.
    playback.restore(keyframes[index].match, static_cast<int64_t>(index) * Interval);
    g::video.camera = keyframes[index].camera;
    // Overlay data gathered before the jump would not match the restored state.
    fed.clear();
}

bool ReplayPlayer::advance() {
    if (playback.atEnd()) return false;
    // The feed sees both fighters' input words for the frame about to be stepped, so it must run
    // before step.
    if (overlays)
        fed.beforeStep(game(), Button::Flag::fromWord(source->input(frame(), 0)),
                       Button::Flag::fromWord(source->input(frame(), 1)));
    playback.step();
    if (overlays) fed.afterStep(game());
    return true;
}

bool ReplayPlayer::showOverlays(bool on) {
    // Turning off always succeeds; turning on needs exactly two fighters.
    if (on && (source == nullptr || source->fighters.size() != 2)) return false;
    overlays = on;
    fed.clear();
    shown = TrainingSettings();
    overlay.meterBottom = 96; // above the player's two bars
    overlay.meterNames = {"P1", "P2"};
    return true;
}

void ReplayPlayer::seek(int64_t target) {
    target = std::clamp<int64_t>(target, 0, end);
    // For an interval of 60, target 130 uses keyframe 2 (frame 120) and steps ten frames; min
    // keeps the index inside the stored keyframes.
    const size_t index = std::min(static_cast<size_t>(target / Interval), keyframes.size() - 1);
    // Stepping on from where the match stands is cheaper when the target is ahead and near.
    const bool ahead = target >= frame() && target - frame() < Interval;
    silently([&] {
        // Going back, or far ahead, restarts from a snapshot, since the match cannot step
        // backwards.
        if (!ahead) restoreKeyframe(index);
        // advance returns false at the replay's end, which stops the loop even short of the
        // target.
        while (frame() < target && advance()) {
        }
    });
}

void ReplayPlayer::stepFrame() {
    // Going through seek keeps the step silent.
    if (frame() < end) seek(frame() + 1);
}

void ReplayPlayer::play() {
    // Up to `speed` frames per displayed frame, never past `end`.
    for (int i = 0; i < speed && frame() < end; i++)
        advance();
    if (frame() < end) return;
    paused = true;
    // Written to standard output each time playback reaches `end`, with a checksum of the final
    // state.
    std::printf("Replay: end of replay at frame %lld, final checksum %016llx\n",
                static_cast<long long>(frame()),
                static_cast<unsigned long long>(snapshotChecksum(game().saveState())));
    std::fflush(stdout);
    status = playback.mismatch
                 ? playback.mismatch->text()
                 : "End of replay: " + outcome(game().state.matchOver ? game().matchWinner() : -1);
}

void ReplayPlayer::jumpRound(int direction) {
    // The round shown is the last one that started at or before this frame.
    auto at = std::upper_bound(rounds.begin(), rounds.end(), frame()) - 1;
    // Clamped, so PageUp in the first round and PageDown in the last both seek to that round's own
    // start.
    const auto index = std::clamp<std::ptrdiff_t>(at - rounds.begin() + direction, 0,
                                                  static_cast<std::ptrdiff_t>(rounds.size()) - 1);
    seek(rounds[static_cast<size_t>(index)]);
    status = "Round " + std::to_string(game().state.round);
}

bool ReplayPlayer::update() {
    if (key(sf::Keyboard::Escape) || seatButton(Button::D)) return false;
    if (key(sf::Keyboard::Space) || seatButton(Button::B)) {
        // Resuming at the end starts again from frame 0 rather than staying on the last frame.
        if (paused && frame() >= end) seek(0);
        paused = !paused;
        status = paused ? "Paused" : "Playing";
    }
    const int steps = static_cast<int>(std::size(Speeds));
    // Where the current speed sits in Speeds; Up and Down move one step along it and stop at both
    // ends.
    const int at = static_cast<int>(std::find(Speeds, Speeds + steps, speed) - Speeds);
    if (key(sf::Keyboard::Up) || key(sf::Keyboard::Down)) {
        speed = Speeds[std::clamp(at + (key(sf::Keyboard::Up) ? 1 : -1), 0, steps - 1)];
        status = "Speed " + std::to_string(speed) + "x";
    }
    if (key(sf::Keyboard::PageUp)) jumpRound(-1);
    if (key(sf::Keyboard::PageDown)) jumpRound(1);
    if (key(sf::Keyboard::Home)) {
        seek(0);
        status = "Start";
    }
    if (key(sf::Keyboard::Tab)) {
        if (showOverlays(!overlays))
            status = overlays ? "Overlays on" : "Overlays off";
        else
            status = "Overlays show two-fighter replays only";
    }
    // Held, not pressed: rewinding goes on every frame the key is down, `speed` frames at a time,
    // each one a seek from a snapshot.
    const bool rewinding = g::input.held(Keyboard, sf::Keyboard::Left);
    if (paused) {
        if (key(sf::Keyboard::Right)) stepFrame();
        // At frame 0 the seek clamps and the match stays where it is.
        if (key(sf::Keyboard::Left)) seek(frame() - 1);
    } else if (rewinding) {
        seek(frame() - speed);
        status = "Rewinding";
    } else {
        play();
    }
    return true;
}

void ReplayPlayer::draw() {
    game().draw();
    if (overlays) overlay.draw(g::video, game(), fed, shown, g::video.camera);
    // Back to the window's own view, so the bands are placed in screen pixels rather than in the
    // camera's world.
    g::video.setView(g::video.getDefaultView());
    const auto w = static_cast<float>(g::video.getSize().x);
    const auto h = static_cast<float>(g::video.getSize().y);
    sf::RectangleShape band({w, 40});
    band.setFillColor(sf::Color(16, 16, 16, 200));
    band.setPosition(0, h - 80);
    g::video.draw(band);
    band.setPosition(0, h - 40);
    g::video.draw(band);
    // A replay that stopped matching keeps saying so, whatever else happens.
    if (playback.mismatch) {
        band.setPosition(0, h - 120);
        g::video.draw(band);
        Menu::renderText(playback.mismatch->text(), Font, sf::Color(255, 210, 80),
                         Rectangle{16, h - 120, w - 32, 40}, 2);
    }
    const std::string where = "Replay   Round " + std::to_string(game().state.round) + "   " +
                              clock(frame()) + " / " + clock(end) + "   " + std::to_string(speed) + "x" +
                              (paused ? "   Paused" : "") + "   " + status;
    Menu::renderText(where, Font, sf::Color::White, Rectangle{16, h - 80, w - 32, 40}, 2);
    Menu::renderText(Help, Font, sf::Color(200, 200, 200), Rectangle{16, h - 40, w - 32, 40}, 2);
}

std::string ReplayPlayerScreen::run(const Replay& replay) {
    ReplayPlayer player;
    std::string problem;
    if (!player.open(replay, problem)) return problem;
    FrameLoop::run(
        [&] {
            const bool stay = player.update();
            player.draw();
            return stay;
        },
        FrameLoop::Events::GameOnly);
    // On leaving, unmutes and stops the replay's music, whatever the mute state was before.
    g::audio.setMuted(false);
    g::audio.stopMusic();
    return {};
}
