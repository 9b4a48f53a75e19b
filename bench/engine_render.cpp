// One rendered frame of 2,000 objects offscreen at 540 x 960, with mesh + material batching (instanced
// draws) and without (one draw per object). Prints frames per second of each and their ratio, and the
// time the submitting thread spends per frame.
//   bench_engine_render [--benchmark_min_time=2]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/render/gl.h"
#include "engine/render/render.h"

namespace {

constexpr int kObjects = 2000;
double g_seconds[2] = {0, 0};  // wall time per frame: unbatched, batched
double g_cpu[2] = {0, 0};      // CPU time of the submitting thread per frame

struct Scene {
    sb::WorldScope world;
    std::unique_ptr<sb::Display> display;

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
        }
        world->step(1.0 / 60);
    }
};

void renderFrames(benchmark::State& state, bool batching) {
    Scene scene;
    sb::RenderWorld::of(*scene.world).batching = batching;
    // Uploads meshes and textures; the pieces settle into static batches.
    for (int i = 0; i <= sb::StaticBatches::kSettleFrames; ++i) scene.display->render(*scene.world);
    glFinish();
    for (auto _ : state) {
        scene.display->render(*scene.world);
        glFinish();
    }
    const auto& s = scene.display->stats();
    if (s.instances + s.culled != kObjects) state.SkipWithError("not every object was considered");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = s.drawCalls;
    state.counters["visible"] = s.instances;
    state.counters["triangles"] = s.triangles;
}

void BM_FrameUnbatched(benchmark::State& state) {
    renderFrames(state, false);
}
void BM_FrameBatched(benchmark::State& state) {
    renderFrames(state, true);
}
BENCHMARK(BM_FrameUnbatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameBatched)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            int i = r.benchmark_name().find("Unbatched") != std::string::npos ? 0 : 1;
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
        // With a software rasteriser (llvmpipe) the pixels cost most of the frame on other threads; the
        // submitting thread's time is what draw-call batching saves on a phone's driver.
        std::printf("submitting thread per frame: unbatched %.2f ms, batched %.2f ms, %.2fx\n", g_cpu[0], g_cpu[1],
                    g_cpu[1] > 0 ? g_cpu[0] / g_cpu[1] : 0.0);
    }
    return 0;
}
