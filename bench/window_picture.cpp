// What the window pays each frame to tell whether the frame would look like the last one
// (engine/render/picture_record.h), over a whole seeded run of the gameplay scene, where nearly every
// frame differs: the record is taken after the game's step and after the UI's draw list is built (the
// renderer asks for that list anyway, so its cost is not the record's).
//   BM_PictureRecord/<song>   one run per iteration; counters per frame: record_us (mean), p99_us,
//                             max_us, draw_list_us (the draw list build the record first asks for),
//                             kb (the record's size), differ (share of frames that differ from the
//                             last), frames.
//   bench_window_picture [--benchmark_filter=BM_PictureRecord/1]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/base/data_folders.h"
#include "engine/core/world.h"
#include "engine/render/picture_record.h"
#include "engine/services/preferences.h"
#include "engine/ui/ui.h"
#include "game/run/headless_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_PictureRecord(benchmark::State& state) {
    sb::setDataFolderOverrides(SKYBEAT_SOURCE_DIR "/assets", "");
    std::vector<double> recordUs;
    double drawListUs = 0, bytes = 0;
    std::int64_t differ = 0;
    RunSummary last;
    for (auto _ : state) {
        recordUs.clear();
        drawListUs = bytes = 0;
        differ = 0;
        sb::ScopedPreferences prefs;
        sb::PictureRecord record;
        RunOptions o;
        o.song = static_cast<int>(state.range(0));
        o.seed = 1;
        o.onStep = [&](std::int64_t) {
            const auto t0 = Clock::now();
            sb::ui().drawList();
            const auto t1 = Clock::now();
            differ += record.update(sb::World::current(), 540, 960);
            const auto t2 = Clock::now();
            drawListUs += micros(t1 - t0);
            recordUs.push_back(micros(t2 - t1));
            bytes += static_cast<double>(record.size());
        };
        last = runHeadless(o);
    }
    if (last.cause == RunCause::Error || recordUs.empty()) {
        state.SkipWithError(last.error.empty() ? "no frame" : last.error.c_str());
        return;
    }
    const auto n = static_cast<double>(recordUs.size());
    double sum = 0;
    for (double r : recordUs) sum += r;
    std::sort(recordUs.begin(), recordUs.end());
    state.counters["frames"] = n;
    state.counters["record_us"] = sum / n;
    state.counters["p99_us"] = recordUs[static_cast<std::size_t>(0.99 * (n - 1))];
    state.counters["max_us"] = recordUs.back();
    state.counters["draw_list_us"] = drawListUs / n;
    state.counters["kb"] = bytes / n / 1024.0;
    state.counters["differ"] = static_cast<double>(differ) / n;
}
BENCHMARK(BM_PictureRecord)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
