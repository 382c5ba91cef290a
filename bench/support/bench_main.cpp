// The game's benchmark programs: the process-wide services are built once, before any benchmark.
#include "app/services.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    const Services services;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
