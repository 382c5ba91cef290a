// Sampling cost of a move in the middle of an interpolated keyframe: the full frame with its
// box lists, and the allocation-free pose the simulation uses on its hot path.

#include "model/animation.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};

Animation sixKeyFrames() {
    Animation animation;
    for (int k = 0; k < 6; ++k) {
        Frame frame;
        frame.duration = 3 + k;
        frame.skeleton.rotateJoint(1, 0.1f * static_cast<float>(k));
        frame.skeleton.moveJoint(2, {static_cast<float>(k), 0});
        frame.sound = k == 2 ? "swing_heavy_effect" : "";
        frame.cancel = k == 4;
        for (int b = 0; b < 2; ++b) {
            HitBox hit;
            hit.x = 10.0f + static_cast<float>(b);
            hit.w = 20;
            hit.h = 10;
            hit.damage = 8;
            hit.hitStun = 12;
            if (k == 2 || k == 3) frame.hitBoxes.push_back(hit);
            frame.hurtBoxes.push_back(HurtBox{-10, 70.0f - 35.0f * static_cast<float>(b), 20, 35, 0});
        }
        animation.keyFrames.push_back(frame);
    }
    return animation;
}

// A frame inside keyframe 2 but not its first: interpolated, active, with both box lists.
constexpr int Sampled = 3 + 4 + 1;

void BM_GetFrame(benchmark::State& state) {
    const Animation animation = sixKeyFrames();
    const long before = allocations.load();
    for (auto _ : state) {
        Frame frame = animation.getFrame(Sampled);
        benchmark::DoNotOptimize(frame);
    }
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetFrame);

void BM_GetPose(benchmark::State& state) {
    const Animation animation = sixKeyFrames();
    const long before = allocations.load();
    for (auto _ : state) {
        Skeleton pose = animation.getPose(Sampled);
        benchmark::DoNotOptimize(pose);
    }
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetPose);

void BM_GetCancelAndSound(benchmark::State& state) {
    const Animation animation = sixKeyFrames();
    for (auto _ : state) {
        bool cancel = animation.getCancel(Sampled);
        const std::string& sound = animation.getSound(Sampled);
        benchmark::DoNotOptimize(cancel);
        benchmark::DoNotOptimize(sound.data());
    }
}
BENCHMARK(BM_GetCancelAndSound);
} // namespace

// Counts every heap allocation of the process, so the benchmarks can show that the pose
// sampling allocates nothing.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
