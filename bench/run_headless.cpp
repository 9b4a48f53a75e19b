// A whole headless run of a built-in song: the gameplay scene loaded, the automatic player steering at
// 60 Hz on the virtual audio clock, from the first tap to the results screen, no frames written.
//   BM_RunHeadless/<song>   one run per iteration; counters: realtime_factor (song seconds per
//                           wall-clock second), game_seconds, frames, and the beat-sync figures.
// The goal is 1000x real time or more on one core.
#include <benchmark/benchmark.h>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "game/run/headless_run.h"

namespace {

void BM_RunHeadless(benchmark::State& state) {
    sb::setDataFolderOverrides(SKYBEAT_SOURCE_DIR "/assets", "");
    RunOptions o;
    o.song = static_cast<int>(state.range(0));
    o.seed = 1;
    RunSummary last;
    double factor = 0;
    for (auto _ : state) {
        sb::ScopedPreferences prefs;  // each run from a fresh store
        last = runHeadless(o);
        factor += last.realtime_factor;
    }
    if (last.cause == RunCause::Error || last.cause == RunCause::NoLevel) state.SkipWithError(last.error.c_str());
    state.counters["realtime_factor"] = factor / static_cast<double>(state.iterations());
    state.counters["game_seconds"] = last.game_seconds;
    state.counters["frames"] = static_cast<double>(last.frames);
    state.counters["beat_max_ms"] = last.beat_sync_ms.max;
    state.counters["won"] = last.outcome == RunOutcome::Won ? 1 : 0;
}
BENCHMARK(BM_RunHeadless)->Arg(4)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
