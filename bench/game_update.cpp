// One game update (a 1/60 s world step of the gameplay scene with a whole level built: the runner,
// platforms, stars, decorations, interface, animators, physics) without drawing, inside a headless
// run of a built-in song. The time between two step callbacks is one update; the first second after
// the scene load is left out so the level build does not count.
//   BM_GameUpdate/<song>   counters: mean_us, p50_us, p99_us, max_us per update, updates measured.
// The goal is under 1 ms per update on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/services/data_folders.h"
#include "engine/services/preferences.h"
#include "game/player/headless_run.h"

namespace {

void BM_GameUpdate(benchmark::State& state) {
    sb::setDataFolderOverrides(SKYBEAT_SOURCE_DIR "/assets", "");
    using Clock = std::chrono::steady_clock;
    std::vector<double> us;
    RunSummary last;
    for (auto _ : state) {
        sb::ScopedPreferences prefs;
        us.clear();
        Clock::time_point prev{};
        RunOptions o;
        o.song = static_cast<int>(state.range(0));
        o.seed = 1;
        o.onStep = [&](std::int64_t frame) {
            const auto now = Clock::now();
            if (frame > 60 && prev != Clock::time_point{})
                us.push_back(std::chrono::duration<double, std::micro>(now - prev).count());
            prev = now;
        };
        last = runHeadless(o);
    }
    if (last.cause == "error" || last.cause == "no level" || us.empty()) {
        state.SkipWithError(last.error.empty() ? "no updates measured" : last.error.c_str());
        return;
    }
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    state.counters["mean_us"] = sum / static_cast<double>(us.size());
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = us.back();
    state.counters["updates"] = static_cast<double>(us.size());
}
BENCHMARK(BM_GameUpdate)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
