/*
 * Records a match into a Replay as it runs and hands it to ReplayFolder at the end. start fills
 * the header from the Game. advance appends each step's inputs before stepping, plus a snapshot
 * checksum on each interval boundary. keep trims back to a frame, and save writes the file once.
 */
#include "fight/replay_recorder.h"

#include "fight/move_fingerprint.h"
#include "fight/replay_folder.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace {
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r is the reentrant POSIX conversion to UTC; the format gives whole seconds followed
    // by Z.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}
} // namespace

void ReplayRecorder::start(const Game& game, const std::string& kind, std::span<const int> cpuLevels) {
    replay = Replay();
    replay.gameVersion = SKIRMORA_VERSION;
    replay.date = utcNow();
    replay.kind = kind;
    replay.roundsToWin = game.roundsToWin;
    replay.roundTime = game.roundTime;
    std::vector<Player::Config> configs;
    for (int i = 0; i < game.playerCount; i++) {
        const Player& fighter = game.players[i];
        configs.push_back(fighter.config);
        const int level = static_cast<size_t>(i) < cpuLevels.size() ? cpuLevels[static_cast<size_t>(i)] : 0;
        replay.fighters.push_back({fighter.config.saveToText(), fighter.seat, fighter.team, level});
    }
    replay.fingerprint = moveFingerprint(configs);
    // Twenty minutes of match, so that a usual match never reallocates in a frame.
    replay.inputs.reserve(static_cast<size_t>(20 * 60 * 60 * game.playerCount));
    started = true;
}

void ReplayRecorder::advance(Game& game, int64_t frame) {
    // Trimming comes first. An earlier frame then drops itself and everything after it, becomes
    // equal to replay.frames() and is recorded afresh.
    keep(frame);
    // Frames past the longest replay, or after a gap, are played but not recorded.
    if (!started || frame != replay.frames() || frame >= Replay::MaxFrames) {
        game.advanceFrame();
        return;
    }
    // The inputs are stored before the step, as the ones that step consumes.
    for (int i = 0; i < game.playerCount; i++)
        replay.inputs.push_back(game.players[i].input.toWord());
    game.advanceFrame();
    stepped = replay.frames();
    // Uses the same boundary ReplayPlayback::step checks: after 60 recorded frames, checksums[0]
    // is pushed.
    if (replay.frames() % Replay::ChecksumInterval == 0)
        replay.checksums.push_back(snapshotChecksum(game.saveState()));
}

void ReplayRecorder::keep(int64_t frames) {
    // Frames at or past the current length, or negative, change nothing. keep(130) leaves 130
    // frames and 2 checksums.
    if (frames >= replay.frames() || frames < 0) return;
    replay.inputs.resize(static_cast<size_t>(frames) * replay.fighters.size());
    replay.checksums.resize(static_cast<size_t>(frames / Replay::ChecksumInterval));
}

std::filesystem::path ReplayRecorder::save(const Game& game) {
    if (!started) return {};
    // Cleared first, so a second save returns empty without writing.
    started = false;
    if (replay.frames() == 0) return {};
    replay.winner = game.state.matchOver ? game.matchWinner() : -1;
    const std::filesystem::path path = ReplayFolder::save(replay);
    if (path.empty()) return path;
    // The match stands where its last recorded step left it unless frames were dropped since.
    std::printf("Replay: saved %s, %lld frames", path.c_str(), static_cast<long long>(replay.frames()));
    if (stepped == replay.frames())
        std::printf(", final checksum %016llx",
                    static_cast<unsigned long long>(snapshotChecksum(game.saveState())));
    std::printf("\n");
    std::fflush(stdout);
    return path;
}
