// From launch to the first shown frame: the real game (main menu, shipped data set in runtime/)
// beside a bare program that opens the same window, each started fresh every iteration. Reports
// both times, their ratio, both peak resident sizes and our own share of memory above the bare
// window. Needs a display (Xvfb will do); run from anywhere after ./run.sh has made runtime/.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
struct Launch {
    double seconds = 0;
    double peakMegabytes = 0;
    bool ok = false;
};

// Runs `program` in `folder` until it exits after its first frame.
Launch launch(const std::string& program, const std::string& folder) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("SKIRMORA_EXIT_AFTER_FIRST_FRAME", "1", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Launch result;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void BM_FirstFrame(benchmark::State& state) {
    const std::string bin = SKIRMORA_BINARY_DIR;
    const char* runtime = std::getenv("SKIRMORA_RUNTIME");
    const std::string folder = runtime ? runtime : SKIRMORA_SOURCE_DIR "/runtime";
    std::vector<double> game, bare, gameMemory, bareMemory;
    for (auto _ : state) {
        const Launch g = launch(bin + "/skirmora", folder);
        const Launch b = launch(bin + "/bare_window", folder);
        if (!g.ok || !b.ok) {
            state.SkipWithError("a program did not reach its first frame (DISPLAY set? runtime/ built?)");
            return;
        }
        state.SetIterationTime(g.seconds);
        game.push_back(g.seconds);
        bare.push_back(b.seconds);
        gameMemory.push_back(g.peakMegabytes);
        bareMemory.push_back(b.peakMegabytes);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["game_ms"] = median(game) * 1000;
    state.counters["bare_ms"] = median(bare) * 1000;
    state.counters["ratio"] = median(game) / median(bare);
    state.counters["game_MB"] = median(gameMemory);
    state.counters["bare_MB"] = median(bareMemory);
    state.counters["own_MB"] = median(gameMemory) - median(bareMemory);
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
