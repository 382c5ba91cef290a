// The start-up load of a data set the size of the shipped one: every move, clothing texture,
// sound, music track, font and stage read and decoded by a fresh store. Counters give the heap
// the store keeps and how far the first load raised the process's peak resident memory.
//
// Run it from a folder whose save/addressService names a closed loopback port (the global store
// is built before main and asks the address service too), e.g. build/<dir>/testrun.

#include "services/save.h"
#include "support/store_workdir.h"
// Benchmarks do not link the test support sources.
#include "support/store_workdir.cpp"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {
namespace fs = std::filesystem;

const char* const Categories[] = {"Normal", "CommandNormal", "Special", "Super",
                                  "Grab",   "AirNormal",     "Stand"};

// Textures with some detail, so that PNG decoding is not the trivial case of one colour.
void writePatternPng(const fs::path& path, unsigned size, unsigned seed) {
    sf::Image image;
    image.create(size, size);
    for (unsigned y = 0; y < size; y++)
        for (unsigned x = 0; x < size; x++)
            image.setPixel(x, y,
                           sf::Color(static_cast<sf::Uint8>(x * 4 + seed),
                                     static_cast<sf::Uint8>(y * 3 + seed * 7),
                                     static_cast<sf::Uint8>((x ^ y) + seed), (x + y) % 9 ? 255 : 0));
    fs::create_directories(path.parent_path());
    image.saveToFile(path.string());
}

void writeDataSet() {
    for (int i = 0; i < 60; i++)
        writeTextFile("data/moves/Move" + std::to_string(i) + ".json", moveFileText(Categories[i % 7], 6));
    for (unsigned item = 0; item < 12; item++)
        for (unsigned part = 0; part < ClothingPart::Total; part++)
            writePatternPng(fs::path("data/clothing/item" + std::to_string(item)) /
                                ClothingPart::FileName[part],
                            64, item * 13 + part);
    for (int i = 0; i < 25; i++)
        writeTone("data/sounds/sound" + std::to_string(i) + ".wav", 0.4f,
                  200.0f + 40.0f * static_cast<float>(i));
    for (int i = 0; i < 5; i++)
        writeTone("data/musics/Track " + std::to_string(i) + ".ogg", 90, 110.0f * static_cast<float>(i + 1));
    fs::create_directories("data/fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "data/fonts/Anton-Regular.ttf");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "data/fonts/fight.ttf");
    sf::Image stage;
    stage.create(1024, 512);
    for (unsigned y = 0; y < 512; y++)
        for (unsigned x = 0; x < 1024; x++)
            stage.setPixel(x, y, sf::Color(static_cast<sf::Uint8>(x / 4), static_cast<sf::Uint8>(y / 2), 90));
    fs::create_directories("data/stages");
    stage.saveToFile("data/stages/arena.png");
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Clothing items take their textures from the global store: empty it so every run decodes them.
void forgetGlobalTextures() {
    g::save.textureCache.clear();
}

struct Memory {
    double heapKeptMiB = 0;
    double peakRiseMiB = 0;
    bool whole = false;
};

// The first load on the data set, measured once: the peak only rises the first time.
Memory measureFirstLoad() {
    Memory memory;
    const size_t heapBefore = heapInUse();
    const long peakBefore = peakResidentKiB();
    auto store = std::make_unique<SaveManager>();
    memory.heapKeptMiB = static_cast<double>(heapInUse() - heapBefore) / (1024.0 * 1024.0);
    memory.peakRiseMiB = static_cast<double>(peakResidentKiB() - peakBefore) / 1024.0;
    memory.whole = store->getAnimationsList().size() == 60 && store->getClothingList().size() == 12 &&
                   store->getSoundList().size() == 25 && store->getMusicList().size() == 5 &&
                   store->getFont("fight") && store->stages.size() == 1;
    store.reset();
    forgetGlobalTextures();
    return memory;
}

void BM_StartUpLoad(benchmark::State& state) {
    static StoreWorkDir workDir;
    static const bool written = (writeDataSet(), true);
    (void)written;
    static const Memory memory = measureFirstLoad();
    if (!memory.whole) state.SkipWithError("the data set did not load whole");

    for (auto _ : state) {
        auto store = std::make_unique<SaveManager>();
        benchmark::DoNotOptimize(store.get());
        state.PauseTiming();
        store.reset();
        forgetGlobalTextures();
        state.ResumeTiming();
    }
    state.counters["heap_kept_MiB"] = memory.heapKeptMiB;
    state.counters["peak_rss_rise_MiB"] = memory.peakRiseMiB;
}
BENCHMARK(BM_StartUpLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
} // namespace
