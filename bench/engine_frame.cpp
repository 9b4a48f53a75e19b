// One whole engine frame at 60 Hz on a level-sized world: 2,000 active objects with a component that
// updates every frame, 500 triggers along the route crossed by a kinematic runner, and 200 running
// looping tweens. Target: under 1 ms per frame on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"

namespace {

using namespace sb;

constexpr double kStep = 1.0 / 60.0;

struct Spinner : ComponentOf<Spinner> {
    static constexpr const char* kTypeName = "BenchSpinner";
    float phase = 0;
    void update() override { phase += world().clock().deltaTime(); }
};

struct Runner : ComponentOf<Runner> {
    static constexpr const char* kTypeName = "BenchRunner";
    long hits = 0;
    void update() override {
        Vec3 p = transform().position();
        p.z += 12.f * world().clock().deltaTime();
        if (p.z > 1000.f) p.z = 0;
        transform().setPosition(p);
    }
    void onTriggerEnter(Collider&) override { ++hits; }
};

void BM_EngineFrame(benchmark::State& state) {
    WorldScope w;
    for (int i = 0; i < 2000; ++i) {
        auto& go = w->create("Object");
        go.transform().setPosition(Vec3((i % 8) * 2.f - 8.f, 0, (i / 8) * 4.f));
        go.addComponent<Spinner>();
    }
    for (int i = 0; i < 500; ++i) {
        auto& go = w->create("Trigger");
        go.tag = "star";
        go.transform().setPosition(Vec3(0, 0.5f, i * 2.f + 1));
        auto& c = go.addComponent<BoxCollider>();
        c.isTrigger = true;
        c.size = Vec3(1, 1, 0.2f);
    }
    auto& runner = w->create("Runner");
    runner.addComponent<BoxCollider>().isTrigger = true;
    runner.addComponent<Rigidbody>().isKinematic = true;
    auto& r = runner.addComponent<Runner>();
    for (int i = 0; i < 200; ++i) {
        auto& go = w->create("Tweened");
        go.transform().setPosition(Vec3(20, 0, i * 3.f));
        tween::moveY(go.transform(), 3.f, 1.f + 0.01f * i).loops(-1, LoopType::Yoyo);
    }
    w->step(kStep);
    for (auto _ : state) w->step(kStep);
    state.counters["objects"] = static_cast<double>(w->objectCount());
    state.counters["trigger_hits"] = static_cast<double>(r.hits);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// Destroying a frame's worth of roots (a level's passed pieces, a scene's worth): one end-of-frame
// flush frees them all. Arg: roots, each with two children, half of a scene of twice as many.
static void BM_DestroyManyRoots(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::optional<sb::WorldScope> w;
    for (auto _ : state) {
        state.PauseTiming();
        w.reset();  // the last world's teardown is not measured
        w.emplace();
        std::vector<sb::GameObject*> doomed;
        for (int i = 0; i < 2 * n; ++i) {
            auto& r = (*w)->create("root");
            (*w)->create("a", &r.transform());
            (*w)->create("b", &r.transform());
            if (i % 2 == 0) doomed.push_back(&r);
        }
        (*w)->step(1.0 / 60);
        state.ResumeTiming();
        for (auto* g : doomed) (*w)->destroy(*g);
        (*w)->step(1.0 / 60);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DestroyManyRoots)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
