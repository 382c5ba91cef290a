// Drawing fighter-preview grids as the character select does: four creators side by side in a
// 1280x720 window, each showing its 30 saved fighters as head portraits in a five-column table,
// and one creator alone. The fighters are the shipped ones, dressed and posed from the data set.
//
// Needs a display (the previews are rendered with the window's context): run it under Xvfb.

#include "data/shipped_data.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/menu.h"
#include "ui/menu_draw.h"
// Benchmarks do not link the test support sources.
#include "support/store_workdir.cpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr unsigned Width = 1280;
constexpr unsigned Height = 720;
constexpr int Slots = 30;

// Loads what the shipped fighters wear and play, as the store does at start-up.
std::vector<PlayerConfig> loadShippedFighters() {
    static std::unique_ptr<shipped::DataWorkDir> data;
    static std::vector<PlayerConfig> fighters;
    if (data) return fighters;
    data = std::make_unique<shipped::DataWorkDir>();
    fighters = shipped::fighters();
    for (const std::string& name : shipped::moveNames())
        g::save.getAnimation("data/moves/" + name + ".json");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shipped::dataDir() / "clothing", error))
        g::save.getClothing(std::filesystem::path("data/clothing") / entry.path().filename());
    return fighters;
}

bool openWindow(benchmark::State& state) {
    if (!g::video.isOpen()) {
        g::save.width = Width;
        g::save.height = Height;
        g::save.displayMode = DisplayMode::Window;
        g::save.vsync = false;
        g::video.init("Menu benchmark");
    }
    if (g::video.isOpen()) return true;
    state.SkipWithError("no window");
    return false;
}

// The slot grid's options: the saved fighters in slot order, each framed on its head.
std::vector<Menu::Option> slotGrid(const std::vector<PlayerConfig>& fighters) {
    std::vector<Menu::Option> options;
    for (int slot = 0; slot < Slots; slot++) {
        Player fighter;
        fighter.setConfig(fighters[static_cast<size_t>(slot) % fighters.size()]);
        const Vector2 head = fighter.getSkeleton().joints[0];
        options.emplace_back(slot, fighter, Rectangle{head.x - 0.5f, head.y - 0.5f, 1, 1});
    }
    return options;
}

// The column of creator `seat` of `count`, as the character select lays them out.
Rectangle column(int seat, int count) {
    const float w = static_cast<float>(Width) / static_cast<float>(count);
    return {16 + w * static_cast<float>(seat), 16, w - 32, static_cast<float>(Height) - 32};
}

// `stored` false draws every frame as a first one: no picture stored, each preview rendered.
void drawGrids(benchmark::State& state, int count, bool stored = true) {
    const std::vector<PlayerConfig> fighters = loadShippedFighters();
    if (fighters.empty()) {
        state.SkipWithError("no shipped fighters in runtime/fighters");
        return;
    }
    if (!openWindow(state)) return;
    const std::vector<Menu::Option> grid = slotGrid(fighters);
    int selection[4] = {0, 7, 14, 29};
    for (auto _ : state) {
        if (!stored) Menu::clearPreviewCache();
        g::video.sf::RenderWindow::clear();
        for (int seat = 0; seat < count; seat++)
            Menu::Table(grid, 5, false, &selection[seat], seat, column(seat, count), 64);
        glFinish(); // count the rasterising, not just the submission
    }
    state.counters["previews"] = count * Slots;
}

void BM_FourSlotGrids(benchmark::State& state) {
    drawGrids(state, 4);
}
BENCHMARK(BM_FourSlotGrids)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_FourSlotGridsFirstFrame(benchmark::State& state) {
    drawGrids(state, 4, false);
}
BENCHMARK(BM_FourSlotGridsFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_OneSlotGrid(benchmark::State& state) {
    drawGrids(state, 1);
}
BENCHMARK(BM_OneSlotGrid)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// One preview in a cell of the four-creator grid, rendered anew.
void BM_OnePreview(benchmark::State& state) {
    const std::vector<PlayerConfig> fighters = loadShippedFighters();
    if (fighters.empty() || !openWindow(state)) return;
    Menu::Option option = slotGrid(fighters)[0];
    const Rectangle cell{16, 16, 288.f / 5, 64};
    for (auto _ : state) {
        Menu::clearPreviewCache(); // a preview that changes every frame
        Menu::drawPreview(g::video, option.player, option.bounds, cell);
        glFinish();
    }
}
BENCHMARK(BM_OnePreview)->Unit(benchmark::kMicrosecond)->MinTime(2)->UseRealTime();

// For comparison, the same preview through a window-sized target made anew for it.
void BM_OnePreviewWindowSizedTarget(benchmark::State& state) {
    const std::vector<PlayerConfig> fighters = loadShippedFighters();
    if (fighters.empty() || !openWindow(state)) return;
    Menu::Option option = slotGrid(fighters)[0];
    const Rectangle cell{16, 16, 288.f / 5, 64};
    for (auto _ : state) {
        sf::RenderTexture target;
        if (!target.create(Width, Height)) {
            state.SkipWithError("no render texture");
            return;
        }
        target.clear(sf::Color(158, 215, 240));
        option.player.draw(target, g::video.camera);
        target.display();
        sf::RectangleShape quad({cell.w, cell.h});
        quad.setPosition(cell.x, cell.y);
        quad.setTexture(&target.getTexture());
        g::video.draw(quad);
        glFinish();
    }
}
BENCHMARK(BM_OnePreviewWindowSizedTarget)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
} // namespace
