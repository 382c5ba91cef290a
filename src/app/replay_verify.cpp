/*
 * Loads a replay and has checkReplay play it, then reports the ReplayCheck it fills. A load or
 * check failure goes to stderr with status 2; otherwise stdout gets a warning if the fingerprint
 * differs, the mismatch with its frame or the outcome, and the frame count, speed and final
 * checksum.
 */
#include "app/replay_verify.h"

#include "fight/replay_playback.h"
#include "services/audio.h"

#include <cstdio>

namespace {
// Any winner value other than 0, 1 or 2 reads as a match left before its end.
const char* outcome(int winner) {
    switch (winner) {
    case 0:
        return "team 1 won";
    case 1:
        return "team 2 won";
    case 2:
        return "a draw";
    default:
        return "left before its end";
    }
}
} // namespace

int ReplayVerify::run(const std::string& path) {
    Replay replay;
    std::string problem;
    ReplayCheck check;
    // No window, and nobody to hear it.
    g::audio.setMuted(true);
    if (!replay.loadFromFile(path, problem) || !checkReplay(replay, check, problem)) {
        std::fprintf(stderr, "skirmora: %s: %s\n", path.c_str(), problem.c_str());
        return 2;
    }
    const char* name = path.c_str();
    if (!check.fingerprintMatches)
        std::printf("%s: the move data has changed since this replay was recorded\n", name);
    if (check.mismatch)
        std::printf("%s: %s (frame %lld of the match)\n", name, check.mismatch->text().c_str(),
                    static_cast<long long>(check.mismatch->frame));
    else
        std::printf("%s: matches; the match was %s\n", name, outcome(check.winner));
    std::printf("%s: %lld frames replayed at %.0f frames per second, final checksum %016llx\n", name,
                static_cast<long long>(check.frames), check.framesPerSecond,
                static_cast<unsigned long long>(snapshotChecksum(check.final)));
    // A changed fingerprint alone still returns 0; only a mismatch gives 1.
    return check.mismatch ? 1 : 0;
}
