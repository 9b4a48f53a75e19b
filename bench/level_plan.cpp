// Level building for a 10-minute song at 180 BPM (1800 beats), with the shipped level builder, pieces
// and configuration at obstacle level 9: beat string to plan, then plan to placed pieces.
//   BM_PlanLevel       parse, gap filter, gaps and the plan (GetListBeat)
//   BM_PlacePooled     SpawnAllPlatform reusing the pool's instances of the previous placement
//   BM_PlaceFresh      SpawnAllPlatform copying every piece from its template (a scene's first run)
//   BM_PlacePooledAndStep  BM_PlacePooled and the physics step after it, where the placed colliders
//                      enter the broadphase and meet the rest
#include <benchmark/benchmark.h>

#include <sstream>

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/services/preferences.h"
#include "engine/ui/ui.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/scr_pool.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/level/level_config.h"
#include "game/level/remote_sync_animation.h"
#include "game/register_components.h"

namespace {

constexpr int kBeats = 1800;  // 10 minutes at 180 BPM

std::string tenMinutes() {
    std::ostringstream s;
    for (int k = 0; k < kBeats; ++k) s << (k ? "#" : "") << 0.5 + k / 3.0;
    return s.str();
}

// A world holding the music player (one song) and the level builder, woken but not started.
struct Bench {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    GameManager* gm = nullptr;
    LevelConfig* config = nullptr;

    Bench() {
        sb::log::setMinLevel(sb::log::Level::Warning);
        sb::setDataFolderOverrides(SKYBEAT_SOURCE_DIR "/assets", "");
        static bool registered = false;
        if (!registered) {
            sb::registerPhysicsComponents();
            sb::registerAnimComponents();
            sb::registerAudioComponents();
            sb::registerUiComponents();
            sb::registerRenderComponents();
            registerGameComponents();
            registered = true;
        }
        Util::checkEnableSync = false;
        SCR_Pool::Flush();
        sb::random().seed(180);
        PlayerPrefsController::Level(9);

        sb::GameObject& soundObject = world->create("SoundManager");
        soundObject.setActive(false);
        auto& sound = soundObject.addComponent<SoundManager>();
        sound.dataSong.ptr = std::make_shared<DataSong>();
        Song song;
        song.Name_Song = "ten minutes";
        song.Time_Beat = tenMinutes();
        song.Audio_Song = sb::AudioClip::makeSilent(601);
        sound.dataSong->songs.push_back(song);
        soundObject.setActive(true);

        world->instantiate(sb::Assets::prefab("prefabs/level_config.json"));
        world->instantiate(sb::Assets::prefab("prefabs/level_builder.json"));
        gm = GameManager::Instance();
        config = world->findComponents<LevelConfig>(true).front();
        gm->mangAnimation = RemoteSyncAnimation::instance->ListAnim;
        gm->song = sound.dataSong->songs[0];
        gm->beat = gm->song.Time_Beat;
        gm->timeLength = 601;
    }

    void plan() {
        gm->arrayBeat.clear();
        gm->arrayBeatFilter.clear();
        gm->distanceBeat.clear();
        gm->listDetailPlatform.clear();
        gm->showItemChar = 0;
        gm->checkAutoIdNext = gm->checkAutoIdNextCuaSo = false;
        config->resetListId();
        gm->GetListBeat();
    }

    void resetCursor() {
        gm->tempPos = sb::Vec3(0);
        gm->count_lefrigh = 0;
        gm->timeDebug = 0;
        gm->listPlatformCurrent.clear();
    }
};

}  // namespace

static void BM_PlanLevel(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        b.plan();
        benchmark::DoNotOptimize(b.gm->listDetailPlatform.data());
    }
    state.counters["slots"] = static_cast<double>(b.gm->listDetailPlatform.size());
    state.counters["beats"] = static_cast<double>(b.gm->arrayBeatFilter.size());
}
BENCHMARK(BM_PlanLevel)->Unit(benchmark::kMillisecond);

// Placement again into the pool's instances; with `step`, also the physics step after it, where
// colliders placed this frame join the broadphase.
static void placePooled(benchmark::State& state, bool step) {
    Bench b;
    b.plan();
    b.gm->SpawnAllPlatform();  // the pool now holds one instance per placed piece
    if (step) sb::physics().step();
    for (auto _ : state) {
        state.PauseTiming();
        SCR_Pool::DeactivateAllObject();
        b.resetCursor();
        state.ResumeTiming();
        b.gm->SpawnAllPlatform();
        if (step) sb::physics().step();
    }
    state.counters["pieces"] = static_cast<double>(b.gm->placedPieces.size());
    state.counters["objects"] = static_cast<double>(b.world->objectCount());
    if (step) state.counters["colliders"] = static_cast<double>(sb::physics().colliderCount());
}

static void BM_PlacePooled(benchmark::State& state) { placePooled(state, false); }
BENCHMARK(BM_PlacePooled)->Unit(benchmark::kMillisecond);

static void BM_PlacePooledAndStep(benchmark::State& state) { placePooled(state, true); }
BENCHMARK(BM_PlacePooledAndStep)->Unit(benchmark::kMillisecond);

static void BM_PlaceFresh(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<Bench>();
        b->plan();
        state.ResumeTiming();
        b->gm->SpawnAllPlatform();
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaceFresh)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
