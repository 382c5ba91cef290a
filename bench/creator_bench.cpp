// The creator's busiest frames in a 1280x720 window: the slot grid (30 fighter portraits) of one
// creator and of four side by side, and the animation table of an attack slot, one category at a
// time, over the shipped moves. The store is filled from the shipped data set and fighters as
// start-up would. Run it from a folder whose save/addressService names a closed loopback port,
// with a display, e.g.:
//   mkdir -p /tmp/cb/save && echo https://127.0.0.1:1/ >/tmp/cb/save/addressService
//   cd /tmp/cb && DISPLAY=:130 <build>/creator_bench
#include "input/input_interpreter.h"
#include "services/render_instance.h"
#include "services/save.h"
#include "ui/creator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The checkout's runtime/ folder: the benchmark lives in <checkout>/build/<name>/.
fs::path runtimeDir() {
    return fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / "runtime";
}

// Loads every move, clothing item and font of the shipped data set, and the ready-made fighters
// into the first slots, through a working folder that links the data set as data/.
bool prepare() {
    static bool ready = false;
    static bool done = false;
    if (done) return ready;
    done = true;
    const fs::path runtime = runtimeDir();
    const fs::path work = fs::temp_directory_path() / ("skirmora_creator_bench_" + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(work, error);
    fs::create_directory_symlink(runtime / "data", work / "data", error);
    fs::current_path(work);
    for (const auto& entry : fs::directory_iterator("data/moves", error))
        g::save.getAnimation(entry.path());
    for (const auto& entry : fs::directory_iterator("data/clothing", error))
        g::save.getClothing(entry.path());
    for (const auto& entry : fs::directory_iterator("data/fonts", error))
        if (entry.path().extension() == ".ttf") g::save.getFont(entry.path());
    for (int slot = 0; slot < 30; slot++) {
        const fs::path file = runtime / "fighters" / ("player" + std::to_string(slot) + ".json");
        if (fs::exists(file)) g::save.playerConfigs[slot].loadFromFile(file.string());
    }
    fs::remove(work / "data", error);
    fs::remove(work, error);
    if (g::save.animationCache.empty()) {
        std::fprintf(stderr, "no shipped moves under %s\n", runtime.c_str());
        return false;
    }
    g::save.width = 1280;
    g::save.height = 720;
    g::save.displayMode = 0;
    g::save.vsync = false;
    g::video.init("Creator benchmark");
    g::video.setFramerateLimit(0);
    ready = g::video.isOpen();
    return ready;
}

std::vector<Creator> makeCreators(int count, int phase) {
    std::vector<Creator> creators(static_cast<size_t>(count));
    for (int seat = 0; seat < count; seat++) {
        Creator& creator = creators[seat];
        creator.fighter.seat = seat;
        creator.playerCount = count;
        creator.phase = phase;
        creator.fighter.config = g::save.getPlayerConfig(seat);
        creator.backup = creator.fighter.config;
    }
    return creators;
}

// One displayed frame: every creator's update between clear and display, as the character
// select runs them. The display makes the renderer finish the frame inside the timing.
void runFrame(std::vector<Creator>& creators) {
    g::input.prepEvents();
    g::input.mousePosition = {-1000, -1000};
    g::video.clear();
    for (Creator& creator : creators)
        creator.update();
    g::video.display();
}

void BM_SlotGrid(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("no data set or window");
        return;
    }
    std::vector<Creator> creators = makeCreators(static_cast<int>(state.range(0)), Creator::ChooseSlot);
    for (auto _ : state)
        runFrame(creators);
}
BENCHMARK(BM_SlotGrid)->ArgName("creators")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Argument: the index of the attack category (0 Normal ... 9 AirGrab).
void BM_AnimationTable(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("no data set or window");
        return;
    }
    std::vector<Creator> creators = makeCreators(1, Creator::ChooseAnimation);
    Creator& creator = creators[0];
    creator.editMove = Move::Custom00;
    creator.categorySelection = static_cast<int>(state.range(0));
    const int category = Move::getValidCategories(Move::Custom00)[creator.categorySelection];
    const size_t shown = g::save.getAnimationsByFilter({category}).size();
    state.SetLabel(std::string(MoveCategory::String[category]) + ", " + std::to_string(shown) + " moves");
    for (auto _ : state)
        runFrame(creators);
}
BENCHMARK(BM_AnimationTable)
    ->ArgName("category")
    ->DenseRange(0, 9)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
} // namespace
