// Real frames of the game on the software renderer: a 4-fighter (and a 2-fighter) match of the
// shipped fighters, dressed in the shipped clothing on the shipped stage, in the middle of a
// fight, drawn into a 1280x720 render texture. CPU time is the whole process's, so the
// renderer's own threads are paid for; one iteration is a match step and its drawn frame.
// Run in the assembled data set (runtime/, or SKIRMORA_RUNTIME). With SKIRMORA_FRAME_PNG=file
// the last frame drawn is written there, for a pixel comparison before and after a change.
#include "app/services.h"
#include "fight/game_state.h"
#include "fight/game_tools.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "support/mid_fight.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {
// The first fighters of the save folder.
bench::MidFight savedFighters(int count) {
    return bench::MidFight(count, std::vector<Player::Config>(g::save.playerConfigs.begin(),
                                                              g::save.playerConfigs.begin() + count));
}

// The 1280x720 target every benchmark draws into; false (and the run skipped) without one.
bool makeTarget(sf::RenderTexture& target, benchmark::State& state) {
    if (target.create(1280, 720)) return true;
    state.SkipWithError("no render texture");
    return false;
}

void BM_MatchFrame(benchmark::State& state) {
    bench::MidFight match = savedFighters(static_cast<int>(state.range(0)));
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    const sf::Texture* stage = g::save.getStage(0);
    if (stage == nullptr || g::save.getClothing("skin") == nullptr) {
        state.SkipWithError("no stage or clothing: run in the assembled data set");
        return;
    }
    for (auto _ : state) {
        match.advance();
        target.clear();
        drawMatch(target, match.game);
        target.display();
        glFinish(); // count the rasterising, not just the submission
        if (match.step == 240) {
            state.PauseTiming();
            match.rewind();
            state.ResumeTiming();
        }
    }
    if (const char* file = std::getenv("SKIRMORA_FRAME_PNG")) {
        match.rewind();
        target.clear();
        drawMatch(target, match.game);
        target.display();
        target.getTexture().copyToImage().saveToFile(file);
    }
}
BENCHMARK(BM_MatchFrame)
    ->Arg(4)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The stage picture alone, where a match frame puts it.
void BM_StageOnly(benchmark::State& state) {
    bench::MidFight match = savedFighters(4);
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    for (auto _ : state) {
        target.clear();
        drawStage(target, 0);
        target.display();
        glFinish();
    }
}
BENCHMARK(BM_StageOnly)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime()->MeasureProcessCPUTime();

// What every frame pays whatever it draws on this renderer.
void BM_EmptyFrame(benchmark::State& state) {
    sf::RenderTexture target;
    if (!makeTarget(target, state)) return;
    for (auto _ : state) {
        target.clear();
        target.display();
        glFinish();
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime()->MeasureProcessCPUTime();
} // namespace

int main(int argc, char** argv) {
    const char* runtime = std::getenv("SKIRMORA_RUNTIME");
    std::filesystem::current_path(runtime ? runtime : SKIRMORA_SOURCE_DIR "/runtime");
    const Services services;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
