// One game update (a 1/60 s world step of the gameplay scene with a whole level built: the runner,
// platforms, stars, decorations, interface, animators, physics) without drawing, inside a headless
// run of a built-in song. The time between two step callbacks is one update; the first second after
// the scene load is left out so the level build does not count.
//   BM_GameUpdate/<song>   counters: mean_us, p50_us, p99_us, p999_us, max_us per update (wall clock),
//                          p999_cpu_us, max_cpu_us (the thread's CPU clock: other processes on the
//                          machine do not count), updates measured. Every song of the catalog.
// The goal is under 1 ms per update on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/data_folders.h"
#include "engine/services/preferences.h"
#include "game/run/headless_run.h"

namespace {

void BM_GameUpdate(benchmark::State& state) {
    sb::setDataFolderOverrides(SKYBEAT_SOURCE_DIR "/assets", "");
    using Clock = std::chrono::steady_clock;
    std::vector<double> us, cpu;
    RunSummary last;
    auto threadCpuUs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    };
    for (auto _ : state) {
        sb::ScopedPreferences prefs;
        us.clear();
        cpu.clear();
        Clock::time_point prev{};
        double prevCpu = 0;
        RunOptions o;
        o.song = static_cast<int>(state.range(0));
        o.seed = 1;
        o.onStep = [&](std::int64_t frame) {
            const auto now = Clock::now();
            const double nowCpu = threadCpuUs();
            if (frame > 60 && prev != Clock::time_point{}) {
                us.push_back(std::chrono::duration<double, std::micro>(now - prev).count());
                cpu.push_back(nowCpu - prevCpu);
            }
            prev = now;
            prevCpu = nowCpu;
        };
        last = runHeadless(o);
    }
    if (last.cause == RunCause::Error || last.cause == RunCause::NoLevel || us.empty()) {
        state.SkipWithError(last.error.empty() ? "no updates measured" : last.error.c_str());
        return;
    }
    std::sort(us.begin(), us.end());
    std::sort(cpu.begin(), cpu.end());
    double sum = 0;
    for (double v : us) sum += v;
    auto quantile = [](const std::vector<double>& v, double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    auto at = [&](double q) { return quantile(us, q); };
    state.counters["mean_us"] = sum / static_cast<double>(us.size());
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["p999_us"] = at(0.999);
    state.counters["max_us"] = us.back();
    state.counters["p999_cpu_us"] = quantile(cpu, 0.999);
    state.counters["max_cpu_us"] = cpu.back();
    state.counters["updates"] = static_cast<double>(us.size());
}
// One run per song of the catalog (songs 3 and 9 when it cannot be read).
void everySong(benchmark::internal::Benchmark* b) {
    std::size_t songs = 0;
    try {
        std::ifstream in(SKYBEAT_SOURCE_DIR "/assets/songs/catalog.json");
        songs = nlohmann::json::parse(in).at("songs").size();
    } catch (const std::exception&) {
    }
    if (songs == 0) {
        b->Arg(3)->Arg(9);
        return;
    }
    for (std::size_t i = 0; i < songs; ++i) b->Arg(static_cast<std::int64_t>(i));
}
BENCHMARK(BM_GameUpdate)->Apply(everySong)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
