/*
 * Plays a recorded match again frame by frame and watches its checksums. start rebuilds the
 * fighters from their saved configuration texts and initialises the Game. step feeds each frame's
 * recorded words, advances the match and compares the snapshot checksum at each interval boundary;
 * restore lets a caller jump to a snapshot. checkReplay drives one playback to its end and gathers
 * the result.
 */
#include "fight/replay_playback.h"

#include "fight/move_fingerprint.h"

#include <chrono>
#include <vector>

std::string ReplayPlayback::Mismatch::text() const {
    return "this replay no longer matches from round " + std::to_string(round) + ", frame " +
           std::to_string(roundFrame);
}

bool ReplayPlayback::start(const Replay& replay, std::string& problem) {
    source = &replay;
    match = std::make_unique<Game>();
    const int count = static_cast<int>(replay.fighters.size());
    // Configures at most four fighters, and does so before init so that init sees their configs.
    for (int i = 0; i < count && i < 4; i++) {
        Player::Config config;
        if (!config.loadFromText(replay.fighters[static_cast<size_t>(i)].config, &problem)) {
            problem = "fighter " + std::to_string(i + 1) + " cannot be read: " + problem;
            return false;
        }
        match->players[i].setConfig(config);
    }
    match->init(count, replay.roundsToWin, replay.roundTime);
    current = 0;
    mismatch.reset();
    round = match->state.round;
    roundStart = 0;
    // A mismatch at the very first checksum is therefore reported as frame 0 of the first round.
    verified = {0, round, 0};
    return true;
}

bool ReplayPlayback::step() {
    if (atEnd()) return false;
    for (int i = 0; i < match->playerCount; i++)
        match->players[i].input = Button::Flag::fromWord(source->input(current, i));
    match->advanceFrame();
    current += 1;
    if (match->state.round != round) {
        round = match->state.round;
        roundStart = current;
    }
    if (current % Replay::ChecksumInterval != 0) return true;
    // After 120 steps, for example, index 1 is compared: the checksum recorded after 120 steps.
    const size_t index = static_cast<size_t>(current / Replay::ChecksumInterval - 1);
    // Frames past the stored checksums are played without any comparison.
    if (index >= source->checksums.size()) return true;
    if (snapshotChecksum(match->saveState()) == source->checksums[index]) {
        // verified moves forward only until the first difference. The mismatch then keeps the last
        // frame a checksum vouched for and is never replaced.
        if (!mismatch) verified = {current, round, current - roundStart};
    } else if (!mismatch) {
        mismatch = verified;
    }
    return true;
}

void ReplayPlayback::restore(const Game::SaveState& snapshot, int64_t frame) {
    match->loadState(snapshot);
    current = frame;
    // The round's first frame is only needed for a mismatch, which a first run has found already.
    if (match->state.round != round) {
        round = match->state.round;
        roundStart = frame;
    }
}

bool ReplayPlayback::fingerprintMatches() const {
    std::vector<Player::Config> configs;
    for (int i = 0; i < match->playerCount; i++)
        configs.push_back(match->players[i].config);
    return moveFingerprint(configs) == source->fingerprint;
}

bool checkReplay(const Replay& replay, ReplayCheck& check, std::string& problem) {
    ReplayPlayback playback;
    if (!playback.start(replay, problem)) return false;
    check = ReplayCheck();
    check.fingerprintMatches = playback.fingerprintMatches();
    const auto begin = std::chrono::steady_clock::now();
    while (playback.step()) {
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    check.frames = playback.frame();
    // Gives zero frames per second when the run took no measurable time.
    check.framesPerSecond = took.count() > 0 ? static_cast<double>(check.frames) / took.count() : 0;
    check.mismatch = playback.mismatch;
    const Game& game = playback.game();
    check.final = game.saveState();
    check.winner = game.state.matchOver ? game.matchWinner() : -1;
    return true;
}
