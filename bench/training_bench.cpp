// Training mode's overlays with everything on for two fighters in the middle of an exchange: the
// boxes, a full input display on both sides, a full frame meter, the combo counters and the move
// data, drawn into a 1280x720 render texture. Budget: 1 ms of CPU per frame. The CPU time counts
// every thread of the process, so the software renderer's own threads are paid for too; the
// empty-target benchmark gives the floor every frame pays whatever it draws.
#include "fight/game_tools.h"
#include "fight/training_overlay.h"
#include "fight/training_session.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/sim_moves.h"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

void prepareFonts() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    const fs::path root = fs::temp_directory_path() / ("skirmora_training_bench_" + std::to_string(getpid()));
    fs::create_directories(root / "data" / "fonts");
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    for (const char* name : {"Anton-Regular.ttf", "fight.ttf"})
        fs::copy_file(font, root / "data/fonts" / name, fs::copy_options::overwrite_existing);
    fs::current_path(root);
    g::save.getFont("data/fonts/Anton-Regular.ttf");
    g::save.getFont("data/fonts/fight.ttf");
}

// A session mid-exchange: twenty inputs logged on each side, the meter full, a combo landed.
std::unique_ptr<TrainingSession> busySession() {
    prepareFonts();
    Player::Config config = sim::registerMoveset();
    TrainingSettings settings;
    settings.guard = TrainingSettings::GuardRandom;
    settings.stance = TrainingSettings::Crouch;
    auto session = std::make_unique<TrainingSession>(config, config, settings, 3);
    session->reset(TrainingSession::Centre);
    const char* const keys[] = {"r", "dr", "d", "A", "", "l", "u", "A", "d", "dA"};
    Button::Flag pad;
    for (int i = 0; i < 400; i++) {
        pad = Button::Flag::fromWord(0);
        for (const char* k = keys[i % 10]; *k; k++) {
            if (*k == 'r') pad.Right = 1;
            if (*k == 'l') pad.Left = 1;
            if (*k == 'u') pad.Up = 1;
            if (*k == 'd') pad.Down = 1;
            if (*k == 'A') pad.A = 1;
        }
        session->step(pad);
    }
    g::video.camera = {-128, 160, 256, 144};
    return session;
}

bool makeTarget(sf::RenderTexture& target, benchmark::State& state) {
    if (target.create(1280, 720)) return true;
    state.SkipWithError("no render texture");
    return false;
}

// Draws the session's overlays into a 1280x720 target for every iteration.
void drawOverlays(benchmark::State& state, const TrainingSession& session) {
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    TrainingOverlay overlay;
    for (auto _ : state) {
        target.clear();
        overlay.draw(target, session, g::video.camera);
        target.display();
        glFinish(); // count the rasterising, not just the submission
    }
    state.counters["draw_calls"] = overlay.canvas.drawCalls();
}

void BM_TrainingOverlays(benchmark::State& state) {
    drawOverlays(state, *busySession());
}
BENCHMARK(BM_TrainingOverlays)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime();

// One overlay at a time (0 boxes, 1 inputs, 2 frame meter, 3 combo, 4 move data), to see which
// of them the budget goes to.
void BM_TrainingOverlayAlone(benchmark::State& state) {
    auto session = busySession();
    TrainingSettings& shown = session->settings;
    bool* const parts[] = {&shown.boxes, &shown.inputs, &shown.frameMeter, &shown.combo, &shown.moveData};
    for (bool* part : parts)
        *part = false;
    *parts[state.range(0)] = true;
    drawOverlays(state, *session);
}
BENCHMARK(BM_TrainingOverlayAlone)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1)->MeasureProcessCPUTime();

// The floor under the one above: clearing, showing and finishing the same target with nothing
// drawn. The overlays cost the difference.
void BM_TrainingEmptyTarget(benchmark::State& state) {
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    for (auto _ : state) {
        target.clear();
        target.display();
        glFinish();
    }
}
BENCHMARK(BM_TrainingEmptyTarget)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime();

// A whole training frame: one step, the match and every overlay. It must fit the 16.7 ms of a
// frame at 60 a second.
void BM_TrainingFrame(benchmark::State& state) {
    auto session = busySession();
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    TrainingOverlay overlay;
    for (auto _ : state) {
        session->step(Button::Flag());
        target.clear();
        drawMatch(target, session->game());
        overlay.draw(target, *session, g::video.camera);
        target.display();
        glFinish();
    }
}
BENCHMARK(BM_TrainingFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
} // namespace
