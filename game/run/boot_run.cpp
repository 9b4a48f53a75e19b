/*
 * Plays a session of the game from scene 0 without a window and reports what happened in it.
 * `runBoot` sets up the process, the world and the host, then loops frame by frame: it queues
 * input, steps the host, lets the `RunObserver` look at the result and gathers scenes, messages
 * and finished runs into the summary. Whatever counts as activity moves `lastChange` forward, and
 * the session ends once that frame is far enough behind. `progressStore` reads the saved progress
 * while the world still exists, and `toJson` and `toText` format the finished summary.
 */
#include "game/run/boot_run.h"

#include <filesystem>
#include <sstream>
#include <variant>

#include "engine/assets/assets.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/render/camera.h"
#include "engine/render/height_fog.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/base/random.h"
#include "engine/services/web_page.h"
#include "engine/time/clock.h"
#include "engine/ui/ui.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/scr_pool.h"
#include "game/core/util.h"
#include "game/frontend/control_download_music.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/loading.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/player/control_trigger.h"
#include "game/run/run_observer.h"
#include "game/run/run_setup.h"
#include "game/ui/ui_game_play_controller.h"

namespace {

constexpr double kStep = 1.0 / 60.0;
// Compared with the active scene's index, so these must match the indices the game's scenes are
// registered under.
constexpr int kGameplay = 2;
constexpr int kThankyou = 3;

// The main camera's own fog component comes first; the game manager's is the fallback when there
// is no camera or it carries none. With neither, the fog counts as off.
bool fogOn() {
    sb::HeightFog* hf = nullptr;
    if (sb::Camera* cam = sb::Camera::main()) hf = cam->gameObject().getComponent<sb::HeightFog>();
    if (!hf)
        if (GameManager* gm = GameManager::Instance()) hf = gm->heightFog.get();
    return hf && hf->isActiveAndEnabled();
}

}  // namespace

nlohmann::json progressStore() {
    sb::PreferenceStore& p = sb::preferences();
    nlohmann::json j = nlohmann::json::object();
    // A key that was never written is reported as null, which keeps it apart from a stored zero.
    auto integer = [&](const char* name, std::string_view key) {
        j[name] = p.hasKey(key) ? nlohmann::json(p.getInt(key)) : nlohmann::json(nullptr);
    };
    auto real = [&](const char* name, std::string_view key) {
        j[name] = p.hasKey(key) ? nlohmann::json(p.getFloat(key)) : nlohmann::json(nullptr);
    };
    auto textKey = [&](const std::string& key) {
        j[key] = p.hasKey(key) ? nlohmann::json(p.getString(key)) : nlohmann::json(nullptr);
    };
    integer("firtRunapp", "firtRunapp");
    integer("currency", "currency");
    integer("skin", "skin");
    integer("skinSelect", "skinSelect");
    real("VolumeMusic", "VolumeMusic");
    real("VolumeSound", "VolumeSound");
    textKey("setVolume");
    // The song keys come from the loaded song list, so without a sound manager or its data they
    // are left out.
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->dataSong)
        for (const Song& s : sm->dataSong->songs) textKey("typeSong" + std::to_string(s.Id_Song));
    // The reported name differs from the key in the store here.
    integer("MusicPlay", "musicplay0");
    integer("level_game", "level_game");
    integer("numberMusicComplete", "numberMusicComplete");
    // The temporary string behind `c_str()` lives until the whole call has returned, so the
    // pointer holds while the lambda uses it.
    for (int i = 0; i < 4; ++i) integer(("ItemUpgrade" + std::to_string(i)).c_str(), "ItemUpgrade" + std::to_string(i));
    return j;
}

BootSummary runBoot(const BootOptions& options) {
    BootSummary summary;
    // Declared before the world, so it is destroyed after it.
    HeadlessProcess process(options.quiet, options.preferenceFile);
    process.clearQuitRequest = true;
    // Seeded before the world and its scenes exist, so random draws made while they load follow
    // the seed too.
    if (options.seed) sb::random().seed(*options.seed);
    // No browser opens from a headless session: pages asked for are only recorded.
    if (!sb::installedWebPages()) {
        sb::installWebPages(std::make_unique<sb::RecordingWebPageOpener>());
        process.swappedPages = true;
    }
    // A request left from an earlier session in this process would end the loop after its first
    // frame.
    sb::clearQuitRequest();
    Util::resetForTests();
    SCR_Pool::Flush();

    sb::WorldScope world;
    sb::World& w = *world;
    auto analytics = std::make_unique<sb::MemoryAnalytics>([&w] { return w.clock().time(); });
    // Ownership moves to the installed service on the next lines; this plain pointer is kept to
    // read the events at the end.
    sb::MemoryAnalytics* events = analytics.get();
    process.previousAnalytics = sb::installAnalytics(std::move(analytics));

    registerRunComponents();
    registerGameScenes();
    const auto maxFrames = static_cast<std::int64_t>(options.maxSeconds / kStep);
    sb::HeadlessOptions hostOptions;
    // Two frames more than the loop can step, so the loop's own bound is reached first.
    hostOptions.frames = static_cast<int>(maxFrames + 2);
    hostOptions.step = kStep;
    hostOptions.framesDir = options.framesDir;
    // Zero or a negative interval becomes 1, which renders each frame.
    hostOptions.renderEvery = std::max(1, options.frameEvery);
    if (!options.framesDir.empty()) std::filesystem::create_directories(options.framesDir);
    sb::HeadlessHost host(hostOptions);

    std::unique_ptr<sb::InputScript> script;
    if (!options.inputFile.empty()) {
        try {
            script = std::make_unique<sb::InputScript>(sb::InputScript::load(options.inputFile));
        } catch (const std::exception& e) {
            // A script that can't be loaded ends the session before a scene is loaded; the store
            // and the events stay empty in the summary.
            summary.end = "error";
            summary.error = e.what();
            return summary;
        }
    }
    try {
        w.loadSceneNow(0);
    } catch (const std::exception& e) {
        summary.end = "error";
        summary.error = std::string("boot scene: ") + e.what();
        return summary;
    }
    if (script) sb::input().play(*script);
    // The automatic player plays the runs while the script drives the menus.
    sb::input().setLiveWithScript(options.autoplay != AutoplayMode::Off);

    // The idle limit in frames: with the default of 1 s, about 60 steps without a change end the
    // session.
    const auto idleFrames = static_cast<std::int64_t>(options.idleSeconds / kStep);
    std::unique_ptr<AutoPlayer> autoplayer;
    RunObserver run;  // the gameplay scene's run, as the window and the headless driver watch it
    // One look before the loop, because the top of the first pass already asks the observer about
    // a new run.
    run.observe();
    bool reported = false, tapped = false;
    // -1 means that no start tap is planned yet.
    std::int64_t tapAt = -1;
    std::int64_t lastChange = 0;
    int lastScene = -1;
    std::uint64_t lastPresses = 0;
    int messagesSeen = 0;
    const ControlDownloadMusic* messagesOf = nullptr;
    std::int64_t frame = 0;
    const double gameStart = w.clock().unscaledTime();

    // Press and release are queued before the same step, at the centre of the screen.
    auto tap = [] {
        sb::Vec2 c = sb::input().screenSize() * 0.5f;
        sb::input().contactDown(sb::Input::kMouseContact, c);
        sb::input().contactUp(sb::Input::kMouseContact, c);
    };

    for (; frame < maxFrames; ++frame) {
        // The scene before the step; `now` further down is the scene after it, and the step may
        // change it.
        const int scene = w.activeScene() ? w.activeScene()->index() : -1;
        if (run.newRun() && run.run()) {  // a new run's scene
            // Each run gets its own tap and its own results entry, and a new automatic player that
            // remembers nothing of the level before.
            reported = tapped = false;
            tapAt = -1;
            autoplayer = options.autoplay != AutoplayMode::Off
                             ? std::make_unique<AutoPlayer>(options.autoplay, sb::input().screenSize())
                             : nullptr;
        }
        // Taken before the step, so that comparing it with the observer afterwards finds the very
        // frame in which the run began.
        const bool started = run.started();
        if (scene == kGameplay && autoplayer) {
            // The start tap waits two frames after the level is placed: placed at frame 100,
            // tapped at 102. `tapped` keeps it to one tap per run.
            if (!started && tapAt < 0 && run.placed()) tapAt = frame + 2;
            if (!tapped && tapAt >= 0 && frame >= tapAt) {
                tap();
                tapped = true;
            }
            // A lost life: decline the continue offer so the results come.
            if (started && !reported)
                if (UIGamePlayController* u = UIGamePlayController::Instance();
                    u && u->btnNothank_AD && u->btnNothank_AD->activeInHierarchy())
                    u->btnNothankClick();
            // Queued before the step that consumes it, and only between the start of the run and
            // its results.
            if (started && !reported) autoplayer->beforeStep();
        }

        host.stepFrame();
        // The observer has to look after each step; the checks below and the next pass's input
        // both rely on what it saw.
        run.observe();
        if (options.onStep) options.onStep(frame);
        if (sb::quitRequested()) {
            summary.quit = true;
            summary.end = "quit";
            // `break` skips the loop's increment, so the frame just stepped is counted here.
            ++frame;
            break;
        }

        const int now = w.activeScene() ? w.activeScene()->index() : -1;
        // A moment without an active scene is a change but isn't listed, so a scene that comes
        // back after such a gap is listed again.
        if (now != lastScene) {
            if (now >= 0) summary.scenes.push_back(now);
            lastScene = now;
            lastChange = frame;
        }
        if (w.sceneLoadPending()) lastChange = frame;
        // Loading bars count as change: the boot screen, the menu's bar into a run, the run's panel out.
        for (Loading* l : w.findComponents<Loading>())
            if (l->busy()) lastChange = frame;
        if (ListSongController* l = ListSongController::Instance(); l && l->loadingRun()) lastChange = frame;
        if (now == kThankyou) lastChange = frame;  // it closes the game by itself
        if (UIGamePlayController* u = UIGamePlayController::Instance();
            u && u->panelLoading && u->panelLoading->activeInHierarchy())
            lastChange = frame;
        // Comparing counters also catches a press that began and ended within this step.
        if (sb::ui().buttonPresses() != lastPresses) {
            lastPresses = sb::ui().buttonPresses();
            lastChange = frame;
        }
        const sb::InputFrame& in = sb::input().frame();
        if (in.down || in.held || in.up || in.keysDown) lastChange = frame;

        if (ControlDownloadMusic* d = ControlDownloadMusic::Instance()) {
            // The count of messages belongs to one controller. When another instance takes its
            // place, counting starts from zero, or its first messages would be taken for ones
            // already seen.
            if (d != messagesOf) {
                messagesOf = d;
                messagesSeen = 0;
            }
            for (; messagesSeen < d->messagesShown(); ++messagesSeen) summary.messages.push_back(d->lastMessage());
            if (d->panelsShown() > 0) summary.downloadShown = true;
            if (d->downloading()) lastChange = frame;
        }
        // Sampled once per run, in the frame where it starts; with several runs the last one's
        // value remains.
        if (now == kGameplay && run.started() && !started) summary.fog = fogOn();
        // `reported` makes this happen once per run, although the results stay on screen for many
        // frames.
        if (now == kGameplay && !reported && run.resultsShown()) {
            reported = true;
            // The finger must be up before the interface is used again, or the drag of the run
            // would still be held.
            if (autoplayer) autoplayer->release();
            BootRun r;
            // Fields whose source object is absent keep the defaults of `BootRun`.
            if (GameManager* g = GameManager::Instance()) {
                r.song = PlayerPrefsController::MusicPlay();
                r.songName = g->song.Name_Song;
            }
            r.outcome = run.won() ? RunOutcome::Won : RunOutcome::Lost;
            if (const ControlTrigger* ct = ControlTrigger::Instance()) r.magnet_seconds = ct->magnetSeconds;
            r.character = PlayerPrefsController::SkinSelect();
            if (UIGamePlayController* u = UIGamePlayController::Instance()) {
                r.score = u->score;
                r.coins = u->currency;
                r.progress = u->fillPersent;
            }
            summary.runs.push_back(r);
            lastChange = frame;
        }
        // Once the results are recorded the run no longer holds the session open, so a results
        // screen nobody leaves ends as idle.
        const bool runInProgress = now == kGameplay && run.started() && !reported;
        if (runInProgress) lastChange = frame;
        const bool scriptDone = !script || sb::input().scriptFinished();
        // With the last change at frame 300 and a limit of 60, the loop stops at frame 360 and
        // reports 361 frames.
        if (scriptDone && !runInProgress && frame - lastChange >= idleFrames) {
            summary.end = "idle";
            ++frame;
            break;
        }
    }
    // Still empty means that neither a quit nor the idle limit ended the loop, so the frame limit
    // did.
    if (summary.end.empty()) summary.end = "timeout";
    summary.frames = frame;
    summary.game_seconds = w.clock().unscaledTime() - gameStart;
    // Read while the world is alive, because the song keys need the sound manager's list.
    summary.store = progressStore();
    summary.events = events->events();
    // Logged without touching `end`: a host error doesn't change how the session is said to have
    // ended.
    if (!host.result().error.empty()) sb::log::warning("headless boot: " + host.result().error);
    return summary;
}

std::string toJson(const BootSummary& s) {
    nlohmann::json j;
    j["scenes"] = s.scenes;
    nlohmann::json runs = nlohmann::json::array();
    for (const BootRun& r : s.runs)
        runs.push_back({{"song", r.song}, {"song_name", r.songName}, {"outcome", toString(r.outcome)}, {"score", r.score},
                        {"coins", r.coins}, {"progress", r.progress},
                        {"character", r.character}, {"magnet_seconds", r.magnet_seconds}});
    j["runs"] = runs;
    // The outcome of the last run stands for the session, and null tells a session without a
    // finished run from a lost one.
    j["outcome"] = s.runs.empty() ? nlohmann::json(nullptr) : nlohmann::json(toString(s.runs.back().outcome));
    j["store"] = s.store;
    j["currency"] = s.store.value("currency", nlohmann::json(nullptr));
    j["fog"] = s.fog;
    j["messages"] = s.messages;
    j["download_shown"] = s.downloadShown;
    j["end"] = s.end;
    nlohmann::json ev = nlohmann::json::array();
    for (const auto& e : s.events) {
        nlohmann::json params = nlohmann::json::array();
        for (const auto& p : e.params) {
            nlohmann::json v;
            // Assigning the held alternative keeps its JSON type, so numbers are written as
            // numbers and text as text.
            std::visit([&v](const auto& x) { v = x; }, p.value);
            params.push_back({{"name", p.name}, {"value", v}});
        }
        ev.push_back({{"name", e.name}, {"params", params}});
    }
    j["events"] = ev;
    j["game_seconds"] = s.game_seconds;
    j["frames"] = s.frames;
    if (!s.error.empty()) j["error"] = s.error;
    return j.dump(2);
}

// A short form for the console, with one line per finished run. The percentage is cut off, not
// rounded: progress 0.875 prints as 87%.
std::string toText(const BootSummary& s) {
    std::ostringstream o;
    o << "scenes:";
    for (int i : s.scenes) o << " " << i;
    o << "\n";
    for (const BootRun& r : s.runs)
        o << "run: song " << r.song << " (" << r.songName << ") " << r.outcome << ", score " << r.score << ", coins "
          << r.coins << ", progress " << static_cast<int>(r.progress * 100) << "%\n";
    o << "store: " << s.store.dump() << "\n";
    o << "ended: " << s.end << " after " << s.game_seconds << " s of game time\n";
    if (!s.error.empty()) o << "error: " << s.error << "\n";
    return o.str();
}
