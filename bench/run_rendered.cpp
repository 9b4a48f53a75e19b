// A whole seeded run drawn as a player sees it: the gameplay scene at 540 x 960 offscreen, every step
// rendered (and finished) after the game's own update, from the first tap to the results screen.
//   BM_RunRendered/<song>   one run per iteration (seed 1, the automatic player loses once, continues
//                           and wins, so death, continue and win are in it); counters per frame, wall
//                           clock: mean_ms, p50_ms, p99_ms, max_ms, over_16_7 (frames slower than 60
//                           fps), update_ms (the game's step alone); submit_ms and submit_p99_ms (CPU
//                           time of the submitting thread in the renderer: llvmpipe runs the vertex
//                           stage and the binning there); fill (fragments shaded per screen pixel,
//                           counted with the stencil every 30th step in an extra, untimed drawing) and
//                           its parts fill_opaque, fill_sky, fill_transp, fill_ui, and fill_max (the
//                           worst counted frame); cores (the CPUs this process may run on; llvmpipe
//                           draws with that many threads unless LP_NUM_THREADS says otherwise). The
//                           label names the GL renderer.
//   bench_run_rendered [--benchmark_filter=BM_RunRendered/1]
//   SKYBEAT_BENCH_FRAME_LOG=file: one line per frame (times, draws, uploads, chunk rebuilds) and one
//   "#fill" line per count, to find the frames over budget. SKYBEAT_BENCH_WORST=n (default 0) prints
//   the n slowest frames of each run to stderr the same way.
// For a 4-core phone-class figure on a bigger machine: taskset -c 0-3 bench_run_rendered.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/display.h"
#include "engine/render/gl.h"
#include "engine/render/render_world.h"
#include "engine/base/data_folders.h"
#include "engine/services/preferences.h"
#include "game/run/headless_run.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kFillEvery = 30;  // steps between fill counts (an extra drawing, not timed)

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One drawn frame, as the log and the worst-frame list show it.
struct FrameRecord {
    std::int64_t step;
    double frameMs, updateMs, submitMs, finishMs;
    double cpuMs;  // CPU time of the whole process (llvmpipe's threads too): the frame's work, less
                   // disturbed by other load than its wall time
    sb::RenderStats stats;
    std::uint64_t rebuilds;
    double endS;  // CLOCK_MONOTONIC at the frame's end, to line it up with a profile (perf -k mono)
};

void printFrame(FILE* f, const FrameRecord& r) {
    const sb::RenderStats& st = r.stats;
    std::fprintf(f, "%lld %.3f %.3f %.3f %.3f %d %d %d %d %d %d %lld %llu %.3f %.4f\n", static_cast<long long>(r.step),
                 r.frameMs, r.updateMs, r.submitMs, r.finishMs, st.drawCalls, st.instances, st.triangles, st.meshUploads,
                 st.textureUploads, st.chunkUploads, static_cast<long long>(st.uploadBytes / 1024),
                 static_cast<unsigned long long>(r.rebuilds), r.cpuMs, r.endS);
}
constexpr const char* kFrameHeader =
    "step frame_ms update_ms submit_ms finish_ms draws visible tris mesh_up tex_up chunk_up up_kb rebuilds cpu_ms end_s\n";

double monotonicS() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void BM_RunRendered(benchmark::State& state) {
    sb::setDataFolderOverrides(SKYBEAT_SOURCE_DIR "/assets", "");
    std::vector<double> frameMs, updateMs, submitMs;
    std::vector<sb::FillCount> fills;
    FILE* log = nullptr;
    if (const char* path = std::getenv("SKYBEAT_BENCH_FRAME_LOG")) {
        log = std::fopen(path, "w");
        if (log) std::fputs(kFrameHeader, log);
    }
    const char* worstEnv = std::getenv("SKYBEAT_BENCH_WORST");
    const std::size_t worstCount = worstEnv ? static_cast<std::size_t>(std::max(0, std::atoi(worstEnv))) : 0;
    std::vector<FrameRecord> records;
    std::string error, renderer;
    RunSummary last;
    for (auto _ : state) {
        frameMs.clear();
        updateMs.clear();
        submitMs.clear();
        fills.clear();
        records.clear();
        sb::ScopedPreferences prefs;
        RunOptions o;
        o.song = static_cast<int>(state.range(0));
        o.seed = 1;
        o.autoplay = AutoplayMode::Fail;
        o.continueAnswer = ContinueAnswer::Accept;
        o.maxContinues = 1;
        std::unique_ptr<sb::Display> display;
        Clock::time_point frameStart{};
        double processCpu = 0;
        std::uint64_t rebuilds = 0;
        std::unique_ptr<sb::RenderTarget> fillTarget;
        o.onStep = [&](std::int64_t step) {
            if (!error.empty()) return;
            if (!display) {
                try {
                    sb::DisplayOptions d;
                    d.offscreen = true;  // 540 x 960
                    display = sb::Display::open(d);
                    if (const auto* r = glGetString(GL_RENDERER)) renderer = reinterpret_cast<const char*>(r);
                } catch (const std::exception& e) {
                    error = e.what();
                    return;
                }
            } else {
                updateMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count());
            }
            sb::World& world = sb::World::current();
            const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            display->render(world);
            const double cpu1 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            const auto submitted = Clock::now();
            glFinish();
            const auto now = Clock::now();
            if (!updateMs.empty()) {
                frameMs.push_back(std::chrono::duration<double, std::milli>(now - frameStart).count());
                submitMs.push_back(cpu1 - cpu0);
                const std::uint64_t rb = sb::RenderWorld::of(world).staticBatches().rebuilds();
                const double cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
                const FrameRecord rec{step, frameMs.back(), updateMs.back(), submitMs.back(),
                                      std::chrono::duration<double, std::milli>(now - submitted).count(),
                                      cpu - processCpu, display->stats(), rb - rebuilds, monotonicS()};
                if (log) printFrame(log, rec);
                if (worstCount) records.push_back(rec);
                rebuilds = rb;
            }
            frameStart = now;
            processCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            if (step % kFillEvery == 0) {
                if (!fillTarget) fillTarget = std::make_unique<sb::RenderTarget>(display->target().width(), display->target().height(), 0, true);
                fills.push_back(display->renderer().countFill(world, *fillTarget));
                const sb::FillCount& f = fills.back();
                if (log)
                    std::fprintf(log, "#fill %lld %.3f static %.3f meshes %.3f sky %.3f transparent %.3f overlay %.3f\n",
                                 static_cast<long long>(step), f.perPixel(f.total()), f.perPixel(f.staticBatches),
                                 f.perPixel(f.meshes), f.perPixel(f.sky), f.perPixel(f.transparent), f.perPixel(f.overlay));
                frameStart = Clock::now();
                processCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            }
        };
        last = runHeadless(o);
        if (worstCount && !records.empty()) {
            const std::size_t n = std::min(worstCount, records.size());
            std::partial_sort(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n), records.end(),
                              [](const FrameRecord& a, const FrameRecord& b) { return a.frameMs > b.frameMs; });
            std::fprintf(stderr, "song %d, slowest frames:\n%s", o.song, kFrameHeader);
            for (std::size_t i = 0; i < n; ++i) printFrame(stderr, records[i]);
        }
        fillTarget.reset();
        display.reset();
        if (last.cause == RunCause::Error) error = last.error;
    }
    if (!error.empty() || frameMs.empty()) {
        state.SkipWithError(error.empty() ? "no frame was drawn" : error.c_str());
        return;
    }
    double sum = 0;
    for (double f : frameMs) sum += f;
    state.counters["frames"] = static_cast<double>(frameMs.size());
    state.counters["mean_ms"] = sum / static_cast<double>(frameMs.size());
    state.counters["p50_ms"] = percentile(frameMs, 0.5);
    state.counters["p99_ms"] = percentile(frameMs, 0.99);
    state.counters["max_ms"] = percentile(frameMs, 1.0);
    state.counters["over_16_7"] =
        static_cast<double>(std::count_if(frameMs.begin(), frameMs.end(), [](double f) { return f > 16.7; }));
    double update = 0;
    for (double u : updateMs) update += u;
    state.counters["update_ms"] = update / static_cast<double>(updateMs.size());
    double submit = 0;
    for (double c : submitMs) submit += c;
    state.counters["submit_ms"] = submit / static_cast<double>(submitMs.size());
    state.counters["submit_p99_ms"] = percentile(submitMs, 0.99);
    if (!fills.empty()) {
        sb::FillCount sum;
        double worst = 0;
        for (const auto& f : fills) {
            sum.pixels += f.pixels;
            sum.staticBatches += f.staticBatches;
            sum.meshes += f.meshes;
            sum.sky += f.sky;
            sum.transparent += f.transparent;
            sum.overlay += f.overlay;
            worst = std::max(worst, f.perPixel(f.total()));
        }
        state.counters["fill"] = sum.perPixel(sum.total());
        state.counters["fill_max"] = worst;
        state.counters["fill_opaque"] = sum.perPixel(sum.staticBatches + sum.meshes);
        state.counters["fill_sky"] = sum.perPixel(sum.sky);
        state.counters["fill_transp"] = sum.perPixel(sum.transparent);
        state.counters["fill_ui"] = sum.perPixel(sum.overlay);
    }
    state.counters["cores"] = usableCores();
    if (log) std::fclose(log);
    state.counters["won"] = last.outcome == RunOutcome::Won ? 1 : 0;
    state.SetLabel(renderer);
}
BENCHMARK(BM_RunRendered)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
