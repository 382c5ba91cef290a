// libFuzzer target for the replay reader: replays are shared between players, so any bytes must
// be read or refused with a reason, without a crash, within the limits. The same bytes are tried
// as a whole file and as the document inside its zlib stream (which the deflate layer would
// otherwise keep the fuzzer from reaching). Whatever is read must write bytes that read back to
// the same replay, and its first frames must play. Run it like the other targets: under a
// display, in a folder whose save/addressService points where nothing listens.

#include "fight/replay.h"
#include "fight/replay_playback.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
void check(const Replay& replay) {
    if (replay.frames() > Replay::MaxFrames ||
        replay.checksums.size() != static_cast<size_t>(replay.frames() / 60) ||
        replay.inputs.size() != static_cast<size_t>(replay.frames()) * replay.fighters.size())
        std::abort();
    Replay again;
    std::string problem;
    if (!again.loadFromBytes(replay.saveToBytes(), problem) || !(again == replay)) std::abort();
    ReplayPlayback playback;
    if (!playback.start(replay, problem)) return;
    for (int i = 0; i < 180 && playback.step(); i++) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool whole : {true, false}) {
        Replay replay;
        std::string problem;
        const bool read =
            whole ? replay.loadFromBytes(bytes, problem) : replay.loadFromDocument(bytes, problem);
        if (read != problem.empty()) std::abort();
        if (!read && !(replay == Replay())) std::abort();
        if (read) check(replay);
    }
    return 0;
}
