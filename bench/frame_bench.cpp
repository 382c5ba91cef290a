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

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {
Button::Flag scripted(int step, int slot) {
    static const char* const choices[] = {"f", "fA", "A", "", "d", "b", "fA", "uf", "A", "dA"};
    uint32_t h = static_cast<uint32_t>(step / 4) * 2654435761u ^ static_cast<uint32_t>(slot + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const bool right = slot < 2;
    Button::Flag flag;
    for (const char* c = choices[h % (sizeof choices / sizeof *choices)]; *c; c++) {
        if (*c == 'f') (right ? flag.Right : flag.Left) = 1;
        if (*c == 'b') (right ? flag.Left : flag.Right) = 1;
        if (*c == 'u') flag.Up = 1;
        if (*c == 'd') flag.Down = 1;
        if (*c == 'A') flag.A = 1;
    }
    return flag;
}

// The first fighters of the save folder, two seconds into the fight.
struct Match {
    Game game;
    Game::SaveState start;
    int step = 0;

    explicit Match(int count) {
        for (int i = 0; i < count; i++)
            game.players[i].setConfig(g::save.playerConfigs[static_cast<size_t>(i)]);
        game.init(count, 3, 99);
        while (game.state.timer > 99 * 60)
            game.advanceFrame();
        for (int i = 0; i < 120; i++)
            advance();
        start = game.saveState();
        step = 0;
    }
    void advance() {
        for (int i = 0; i < game.playerCount; i++)
            game.players[i].input = scripted(step, i);
        game.advanceFrame();
        step++;
    }
};

void BM_MatchFrame(benchmark::State& state) {
    Match match(static_cast<int>(state.range(0)));
    sf::RenderTexture target;
    if (!target.create(1280, 720)) {
        state.SkipWithError("no render texture");
        return;
    }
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
            match.game.loadState(match.start);
            match.step = 0;
            state.ResumeTiming();
        }
    }
    if (const char* file = std::getenv("SKIRMORA_FRAME_PNG")) {
        match.game.loadState(match.start);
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
    Match match(4);
    sf::RenderTexture target;
    if (!target.create(1280, 720)) {
        state.SkipWithError("no render texture");
        return;
    }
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
    if (!target.create(1280, 720)) {
        state.SkipWithError("no render texture");
        return;
    }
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
