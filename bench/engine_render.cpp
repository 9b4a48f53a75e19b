// One rendered frame offscreen at 540 x 960 with the renderer's batching (static batches of settled
// meshes, instanced draws for the rest) and without (one draw per object), as frames per second and
// their ratio, plus the time the submitting thread spends per frame.
//   BM_Frame{Unbatched,Batched}  a synthetic field of 2,000 pieces, all in view
//   BM_FrameEmpty                the same frame with every piece disabled: clear, UI-less, read back
//   BM_LevelFrame                the gameplay scene mid-run (song 4 at 20 s) with its placed level;
//                                batched and unbatched alternate in rounds, medians reported; the two
//                                pictures are compared (and saved in $SKYBEAT_BENCH_FRAMES if set);
//                                the 5 s before are drawn after every step, batched, for the cost of
//                                pieces joining and leaving batches as the level is laid and recycled;
//                                the fill: fragments shaded per screen pixel, pass by pass, counted
//                                with the stencil (Renderer::countFill)
//   bench_engine_render [--benchmark_min_time=2]
//
// What bounds the ratio on Mesa llvmpipe (software GL, 15 threads here). The submitting thread runs
// the whole vertex stage (fetch, JIT vertex shader, clipping, triangle setup, binning into tiles); the
// pixels are shaded by the other threads after the flush, and each frame ends with glFinish. Figures
// (ms per frame, wall / submitting thread), taken while other builds kept the machine at a load of
// 12-50 on 15 cores, so wall times are inflated and noisy (the same frame varied by 2x between runs);
// compare the two modes of one run only:
//   synthetic field, before   unbatched 24.7 / 12.0   batched 19.8 / 10.9   1.25x / 1.10x (instancing)
//   synthetic field, now      unbatched 18.8 / 15.0   batched 12.0 / 7.5    1.56x / 1.99x (load 13)
//                             unbatched 25.8 / 14.6   batched 19.3 / 8.0    1.34x / 1.82x (load 20)
//                             with 32-unit cells (52 draws instead of 118): 1.52-1.69x / 2.25-2.39x
//   empty frame (clear, glFinish)                     0.5-3.2 / 0.1-0.2, by the load
//   the field's 38k triangles with trivial shaders and every face culled: 2.45 ms of the thread, the
//   floor of llvmpipe's vertex stage for that geometry (about 65 ns a triangle); with the real
//   shaders 5.15 ms; binning and setting up the faces that are drawn adds about 2.4 ms more.
// Static batching takes the per-object work away (about 100 draws instead of 2,000, no per-vertex
// matrix), bakes the light into the vertices and leaves out the facing groups turned away (19.7k of
// the 38k triangles). The wall-clock ratio stays under 2x here because the rasterising (the same
// pixels in both modes, 5-12 ms of wall time under this load) is added to both.
// The gameplay level mid-run is fill-bound: about 310 pieces in view, 3.6k triangles; the thread goes
// from 2.9 to 2.15 ms (draws 311 -> 74, 1.3x) and the frame from 12.6 to 10.9 ms (1.16x; 6.9 -> 6.2
// at a lower load). Nearly all of the rest is the opaque pass's textured, fogged fragments on the
// raster threads (the platform under the runner fills half the screen; the sprites take about 2 ms
// under load, the UI little): even a free submission would leave that ratio near 1.2x.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/data_folders.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/render/gl.h"
#include "engine/render/render.h"
#include "engine/services/preferences.h"
#include "game/run/headless_run.h"

namespace {

constexpr int kObjects = 2000;
double g_seconds[3] = {0, 0, 0};  // wall time per frame: unbatched, batched, empty
double g_cpu[3] = {0, 0, 0};      // CPU time of the submitting thread per frame, ms

struct LevelFigures {
    double wallMs[2] = {0, 0};  // unbatched, batched
    double cpuMs[2] = {0, 0};
    sb::RenderStats stats[2];
    sb::FillCount fill;  // batched
    long differing = -1;  // colour channels more than one level apart between the two pictures
    // The 5 s of the run before that frame, drawn batched after every step.
    double runCpuMs = 0;       // submitting thread per frame
    double rebuildsPerSecond = 0;
    int runFrames = 0;
    bool measured = false;
} g_level;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Scene {
    sb::WorldScope world;
    std::unique_ptr<sb::Display> display;
    std::vector<sb::MeshRenderer*> pieces;

    Scene() {
        sb::DisplayOptions o;
        o.offscreen = true;  // 540 x 960
        display = sb::Display::open(o);
        sb::input().setScreenSize({540, 960});
        auto& cam = world->create("Main Camera");
        cam.tag = "MainCamera";
        cam.transform().setPosition({0, 12, -20});
        cam.transform().setEulerAngles({25, 0, 0});
        cam.addComponent<sb::Camera>().farClipPlane = 400;
        cam.addComponent<sb::HeightFog>();
        // The level's kinds of pieces: platforms, ramps, roofs, posts.
        const char* meshes[] = {"box", "wedge", "prism", "cylinder"};
        std::shared_ptr<sb::Material> mats[5];
        for (int i = 0; i < 5; ++i) {
            mats[i] = std::make_shared<sb::Material>();
            mats[i]->color = {0.3f + 0.15f * i, 0.8f - 0.1f * i, 0.5f, 1};
            mats[i]->mainTexture.ptr = sb::Texture::solid({1, 1, 1, 1});
        }
        // A field receding along +z, every object inside the view (culling keeps them all).
        for (int i = 0; i < kObjects; ++i) {
            auto& go = world->create("piece");
            int col = i % 20, row = i / 20;
            float z = static_cast<float>(row) * 1.6f;
            go.transform().setPosition({(static_cast<float>(col) - 9.5f) * (0.6f + z * 0.02f), 0, z});
            go.transform().setEulerAngles({0, static_cast<float>(i * 37 % 360), 0});
            go.transform().setLocalScale({0.6f, 0.6f + static_cast<float>(i % 5) * 0.2f, 0.6f});
            auto& r = go.addComponent<sb::MeshRenderer>();
            r.primitive = meshes[i % 4];
            r.setSharedMaterial(mats[(i / 4) % 5]);
            pieces.push_back(&r);
        }
        world->step(1.0 / 60);
    }
};

// Uploads meshes and textures, and lets the pieces settle into static batches.
void warmUp(sb::Display& display, sb::World& world) {
    for (int i = 0; i <= sb::StaticBatches::kSettleFrames; ++i) display.render(world);
    glFinish();
}

void renderFrames(benchmark::State& state, int mode) {
    Scene scene;
    sb::RenderWorld::of(*scene.world).batching = mode == 1;
    if (mode == 2)
        for (auto* r : scene.pieces) r->setEnabled(false);
    warmUp(*scene.display, *scene.world);
    for (auto _ : state) {
        scene.display->render(*scene.world);
        glFinish();
    }
    const auto& s = scene.display->stats();
    if (mode != 2 && s.instances + s.culled != kObjects) state.SkipWithError("not every object was considered");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = s.drawCalls;
    state.counters["visible"] = s.instances;
    state.counters["static"] = s.staticInstances;
    state.counters["triangles"] = s.triangles;
    state.counters["back_skipped"] = s.backFacesSkipped;
}

void BM_FrameUnbatched(benchmark::State& state) { renderFrames(state, 0); }
void BM_FrameBatched(benchmark::State& state) { renderFrames(state, 1); }
void BM_FrameEmpty(benchmark::State& state) { renderFrames(state, 2); }
BENCHMARK(BM_FrameUnbatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameBatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of the world as it stands, `seconds` long: wall and thread ms per frame.
void timeFrames(sb::Display& display, sb::World& world, double seconds, double& wallMs, double& cpuMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double cpu0 = threadCpuMs();
    int frames = 0;
    do {
        display.render(world);
        glFinish();
        ++frames;
    } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
    wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
    cpuMs = (threadCpuMs() - cpu0) / frames;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_LevelFrame(benchmark::State& state) {
    sb::setDataFolderOverrides(SKYBEAT_SOURCE_DIR "/assets", "");
    constexpr std::int64_t kAt = 20 * 60;  // frame of the run to draw
    constexpr int kRounds = 5;
    constexpr std::int64_t kRunFrames = 5 * 60;
    const double roundSeconds = 0.6;
    std::string error;
    for (auto _ : state) {
        g_level = {};
        sb::ScopedPreferences prefs;
        RunOptions o;
        o.song = 4;
        o.seed = 1;
        o.maxSeconds = static_cast<double>(kAt) / 60 + 0.5;
        std::unique_ptr<sb::Display> display;
        std::uint64_t rebuilds0 = 0;
        o.onStep = [&](std::int64_t frame) {
            if (frame < kAt - kRunFrames || !error.empty()) return;
            sb::World& world = sb::World::current();
            auto& rw = sb::RenderWorld::of(world);
            if (!display) {
                try {
                    sb::DisplayOptions d;
                    d.offscreen = true;
                    display = sb::Display::open(d);
                } catch (const std::exception& e) {
                    error = e.what();
                    return;
                }
                rebuilds0 = rw.staticBatches().rebuilds();
            }
            if (frame < kAt) {
                const double c0 = threadCpuMs();
                display->render(world);
                glFinish();
                g_level.runCpuMs += threadCpuMs() - c0;
                ++g_level.runFrames;
                return;
            }
            if (frame > kAt) return;
            g_level.runCpuMs /= std::max(1, g_level.runFrames);
            g_level.rebuildsPerSecond =
                static_cast<double>(rw.staticBatches().rebuilds() - rebuilds0) * 60.0 / std::max(1, g_level.runFrames);
            std::vector<double> wall[2], cpu[2];
            sb::Texture pictures[2];
            for (int round = 0; round < kRounds; ++round)
                for (int mode = 0; mode < 2; ++mode) {
                    rw.batching = mode == 1;
                    warmUp(*display, world);
                    double w = 0, c = 0;
                    timeFrames(*display, world, roundSeconds, w, c);
                    wall[mode].push_back(w);
                    cpu[mode].push_back(c);
                    g_level.stats[mode] = display->stats();
                    if (round == 0) pictures[mode] = display->capture();
                }
            {
                display->render(world);
                sb::RenderTarget counting(display->target().width(), display->target().height(), 0, true);
                g_level.fill = display->renderer().countFill(world, counting);
            }
            if (const char* dir = std::getenv("SKYBEAT_BENCH_FRAMES")) {
                pictures[0].savePng(std::string(dir) + "/level_unbatched.png");
                pictures[1].savePng(std::string(dir) + "/level_batched.png");
            }
            if (pictures[0].rgba.size() == pictures[1].rgba.size()) {
                g_level.differing = 0;
                for (std::size_t i = 0; i < pictures[0].rgba.size(); ++i)
                    g_level.differing += std::abs(pictures[0].rgba[i] - pictures[1].rgba[i]) > 1;
            }
            rw.batching = true;
            for (int mode = 0; mode < 2; ++mode) {
                g_level.wallMs[mode] = median(wall[mode]);
                g_level.cpuMs[mode] = median(cpu[mode]);
            }
            g_level.measured = true;
            display.reset();
        };
        RunSummary s = runHeadless(o);
        if (s.cause == RunCause::Error) error = s.error;
    }
    if (!g_level.measured) {
        state.SkipWithError(error.empty() ? "the run ended before the frame to draw" : error.c_str());
        return;
    }
    const auto& b = g_level.stats[1];
    state.counters["unbatched_ms"] = g_level.wallMs[0];
    state.counters["batched_ms"] = g_level.wallMs[1];
    state.counters["draws_unbatched"] = g_level.stats[0].drawCalls;
    state.counters["draws"] = b.drawCalls;
    state.counters["visible"] = b.instances;
    state.counters["static"] = b.staticInstances;
    state.counters["culled"] = b.culled;
    state.counters["triangles"] = b.triangles;
    state.counters["triangles_unbatched"] = g_level.stats[0].triangles;
    state.counters["differing"] = static_cast<double>(g_level.differing);
    state.counters["run_cpu_ms"] = g_level.runCpuMs;
    state.counters["rebuilds_per_s"] = g_level.rebuildsPerSecond;
    const sb::FillCount& f = g_level.fill;
    state.counters["fill"] = f.perPixel(f.total());
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            const std::string name = r.benchmark_name();
            if (name.find("BM_Frame") == std::string::npos) continue;
            int i = name.find("Unbatched") != std::string::npos ? 0 : name.find("Empty") != std::string::npos ? 2 : 1;
            g_seconds[i] = r.GetAdjustedRealTime() / 1e3;  // ms -> s
            g_cpu[i] = r.GetAdjustedCPUTime();              // ms
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_seconds[0] > 0 && g_seconds[1] > 0) {
        std::printf("%d objects at 540x960: unbatched %.1f fps, batched %.1f fps, batched/unbatched %.2fx\n", kObjects,
                    1 / g_seconds[0], 1 / g_seconds[1], g_seconds[0] / g_seconds[1]);
        std::printf("submitting thread per frame: unbatched %.2f ms, batched %.2f ms, %.2fx\n", g_cpu[0], g_cpu[1],
                    g_cpu[1] > 0 ? g_cpu[0] / g_cpu[1] : 0.0);
        if (g_seconds[2] > 0)
            std::printf("a frame with no mesh: %.2f ms (%.2f ms of the thread)\n", g_seconds[2] * 1e3, g_cpu[2]);
    }
    if (g_level.measured) {
        const double* w = g_level.wallMs;
        const double* c = g_level.cpuMs;
        std::printf("gameplay level mid-run at 540x960: unbatched %.1f fps, batched %.1f fps, batched/unbatched %.2fx\n",
                    1e3 / w[0], 1e3 / w[1], w[0] / w[1]);
        std::printf("submitting thread per frame: unbatched %.2f ms, batched %.2f ms, %.2fx; draws %d -> %d\n", c[0], c[1],
                    c[1] > 0 ? c[0] / c[1] : 0.0, g_level.stats[0].drawCalls, g_level.stats[1].drawCalls);
        std::printf("while running (every step drawn, batched): %.2f ms of the thread per frame, %.1f chunk rebuilds/s;"
                    " pictures differ in %ld channels\n",
                    g_level.runCpuMs, g_level.rebuildsPerSecond, g_level.differing);
        const sb::FillCount& f = g_level.fill;
        std::printf("fill (fragments shaded per screen pixel): %.2f = static batches %.2f + meshes %.2f + sky %.2f +"
                    " transparent %.2f + UI %.2f\n",
                    f.perPixel(f.total()), f.perPixel(f.staticBatches), f.perPixel(f.meshes), f.perPixel(f.sky),
                    f.perPixel(f.transparent), f.perPixel(f.overlay));
    }
    return 0;
}
