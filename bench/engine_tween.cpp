// Cost of one frame with 200 running tweens of the kinds the game uses (moves, single-axis moves,
// rotations, jumps, Catmull-Rom paths, getter/setter floats, shakes), and heap allocations per frame.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"

namespace {

std::atomic<long long> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions (GCC takes the malloc/free pair for a mismatch).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr double kStep = 1.0 / 60;

// Every tween loops forever so the count stays at `n` while measuring.
void startTweens(sb::World& w, int n, std::vector<float>& values) {
    values.assign(static_cast<std::size_t>(n), 0.f);
    for (int i = 0; i < n; ++i) {
        sb::Transform& t = w.create("o").transform();
        const float f = static_cast<float>(i);
        sb::TweenRef r;
        switch (i % 7) {
            case 0: r = sb::tween::move(t, {f, 1, 2}, 1.f); break;
            case 1: r = sb::tween::moveX(t, f, 0.3f); break;
            case 2: r = sb::tween::localRotate(t, {0, 90, 0}, 0.5f); break;
            case 3: r = sb::tween::jump(t, {0, 0, f}, 1.f, 1, 1.12f); break;
            case 4:
                r = sb::tween::localPath(t, {{1, 0, 1}, {2, 1, 2}, {3, 0, 3}, {4, 1, 4}}, 1.1f,
                                         sb::PathType::CatmullRom, 10);
                break;
            case 5: r = sb::tween::to(t.gameObject(), "fill", values[static_cast<std::size_t>(i)], 1.f, 0.5f); break;
            case 6: r = sb::tween::shakeRotation(t, 0.5f, 3.f, 10, 5.f); break;
        }
        r.loops(-1, sb::LoopType::Yoyo).onUpdate([] {});
    }
}

void frameWith200Tweens(benchmark::State& state) {
    sb::WorldScope w;
    std::vector<float> values;
    startTweens(*w, static_cast<int>(state.range(0)), values);
    for (int i = 0; i < 3; ++i) w->step(kStep);  // all started, paths measured
    const long long before = g_allocations.load();
    for (auto _ : state) w->step(kStep);
    const long long allocations = g_allocations.load() - before;
    state.counters["tweens"] = static_cast<double>(sb::tween::count());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetLabel("ns per frame: whole world step");
}
BENCHMARK(frameWith200Tweens)->Arg(200)->Unit(benchmark::kNanosecond);

// The tween system alone, without the rest of the frame.
void tweenSystemWith200Tweens(benchmark::State& state) {
    sb::WorldScope w;
    std::vector<float> values;
    startTweens(*w, static_cast<int>(state.range(0)), values);
    for (int i = 0; i < 3; ++i) w->step(kStep);
    sb::Tweens& tweens = w->ext<sb::Tweens>();
    w->clock().advance(kStep);
    for (auto _ : state) tweens.update();
    state.SetLabel("ns per frame: tween system only");
}
BENCHMARK(tweenSystemWith200Tweens)->Arg(200)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
