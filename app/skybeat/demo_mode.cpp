/*
 * Runs the demo scene in a window, or without one for 180 frames with optional PNG output, and
 * turns the headless result into an exit code. Components are registered and the random source is
 * seeded before scene 0 loads, so the scene starts from both.
 */
#include <cstdio>
#include <filesystem>

#include "app/skybeat/modes.h"
#include "engine/host/engine_setup.h"
#include "engine/core/world.h"
#include "engine/host/demo_scene.h"
#include "engine/host/host.h"
#include "engine/base/random.h"

// The engine's demo scene: a pipeline check that needs no game content.
int runDemoMode(const Options& o) {
    sb::registerEngineComponents();
    if (o.seed) sb::random().seed(*o.seed);
    sb::registerDemoScene(0);
    sb::world().loadSceneNow(0);
    if (!o.headless) {
        sb::WindowOptions w;
        return sb::runWindow(w);
    }
    sb::HeadlessOptions h;
    h.frames = 180;
    h.framesDir = o.framesDir;
    h.renderEvery = o.frameEvery;
    // An empty folder name means no pictures were asked for, so nothing is created.
    if (!h.framesDir.empty()) std::filesystem::create_directories(h.framesDir);
    const sb::HeadlessResult r = sb::runHeadless(h);
    std::printf("demo: %lld frames stepped, %d PNG frames written%s%s\n", static_cast<long long>(r.frames),
                r.framesWritten, h.framesDir.empty() ? "" : " to ", h.framesDir.c_str());
    if (!r.error.empty()) std::fprintf(stderr, "demo: %s\n", r.error.c_str());
    return r.error.empty() ? 0 : 1;
}
