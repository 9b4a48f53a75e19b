// Animator system cost per frame: N runner-like animators stepping (time, events, transitions).
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/core/world.h"

namespace {

// A runner-sized controller: 20 int parameters, a looping run with footstep events, one action state
// per parameter with transitions in and out (what the game's runner controller looks like).
std::shared_ptr<sb::AnimatorController> runnerController() {
    nlohmann::json doc;
    doc["parameters"] = nlohmann::json::array();
    doc["states"] = nlohmann::json::array();
    doc["transitions"] = nlohmann::json::array();
    doc["states"].push_back({{"name", "Run"}, {"length", 0.8}, {"loop", true},
                             {"events", {{{"time", 0.3}, {"operation", "Step"}}, {{"time", 0.8}, {"operation", "Step"}}}}});
    for (int i = 0; i < 20; ++i) {
        std::string p = "action" + std::to_string(i);
        doc["parameters"].push_back({{"name", p}, {"type", "int"}});
        doc["states"].push_back({{"name", p}, {"length", 0.7}, {"events", {{{"time", 0.5}, {"operation", "Step"}}}}});
        doc["transitions"].push_back(
            {{"from", "Run"}, {"to", p}, {"conditions", {{{"parameter", p}, {"mode", "equals"}, {"value", 1}}}}});
        doc["transitions"].push_back(
            {{"from", p}, {"to", "Run"}, {"conditions", {{{"parameter", p}, {"mode", "equals"}, {"value", 0}}}}});
    }
    return sb::AnimatorController::fromJson(doc, "bench");
}

struct Steps : sb::ComponentOf<Steps> {
    static constexpr const char* kTypeName = "Steps";
    int n = 0;
    void operations(sb::Operations& ops) override { ops.add("Step", [this] { ++n; }); }
};

void animators(benchmark::State& state) {
    sb::WorldScope w;
    auto controller = runnerController();
    std::vector<sb::Animator*> all;
    for (int i = 0; i < state.range(0); ++i) {
        auto& go = w->create("runner" + std::to_string(i));
        go.addComponent<Steps>();
        auto& a = go.addComponent<sb::Animator>();
        a.setController(controller);
        all.push_back(&a);
    }
    long frame = 0;
    for (auto _ : state) {
        // Every animator starts an action now and then and returns to running.
        for (std::size_t i = 0; i < all.size(); ++i)
            if ((frame + static_cast<long>(i)) % 45 == 0)
                all[i]->setInteger("action" + std::to_string((frame / 45) % 20), frame % 90 < 45 ? 1 : 0);
        w->step(1.0 / 60);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["animators"] = static_cast<double>(state.range(0));
}
BENCHMARK(animators)->Arg(1)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
