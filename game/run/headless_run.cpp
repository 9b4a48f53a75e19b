/*
 * Plays one song in the gameplay scene without a window and measures the result. `runHeadless`
 * drives a `HeadlessRun` through `setUp`, `play` and `readSummary` in that order, and the three
 * share one `RunSummary` that each fills further. Within a frame, input is queued first, then the
 * host steps, then the `RunObserver` looks, and the checks that count continues or end the run
 * rely on what it saw. A cause set along the way, such as a missing level or a stall, takes
 * precedence over the one the observer reports. The JSON and text writers work on the finished
 * summary alone.
 */
#include "game/run/headless_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/host/host.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/physics/physics.h"
#include "engine/base/data_folders.h"
#include "engine/services/device_info.h"
#include "engine/services/json_text.h"
#include "engine/base/log.h"
#include "engine/host/local_ads.h"
#include "engine/services/preferences.h"
#include "engine/base/random.h"
#include "engine/time/clock.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/scr_pool.h"
#include "game/core/tag_define.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/level/remote_sync_animation.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/police/cop_controller.h"
#include "game/run/run_observer.h"
#include "game/run/run_setup.h"
#include "game/run/run_stats.h"
#include "game/ui/ui_game_play_controller.h"

namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr int kGameplayScene = 2;
// Seconds on the game clock, not real time, so the speed of the machine doesn't matter.
constexpr double kStallSeconds = 5;

bool active(const sb::Ref<sb::GameObject>& go) { return go && go->activeInHierarchy(); }

// What the driver reads and presses on the in-game interface.
struct Interface {
    // Looked up on every use and not kept, because the interface comes with the scene and may be
    // absent.
    static UIGamePlayController* ui() { return UIGamePlayController::Instance(); }
    // Takes a pointer to member, so one test serves each panel or button. Without an interface, or
    // with an empty reference, the answer is false.
    static bool on(sb::Ref<sb::GameObject> UIGamePlayController::*panel) {
        UIGamePlayController* u = ui();
        return u && active(u->*panel);
    }
    bool offerShown() const { return on(&UIGamePlayController::panelContinue_AD); }
    bool declineShown() const { return on(&UIGamePlayController::btnNothank_AD); }
    bool continuePanelShown() const { return on(&UIGamePlayController::_continuePanel); }
    // Presses one of the interface's buttons by its operation; false without an interface.
    bool press(void (UIGamePlayController::*button)()) const {
        UIGamePlayController* u = ui();
        if (!u) return false;
        (u->*button)();
        return true;
    }
    // Without an interface the summary keeps the figures it had.
    void figures(RunSummary& s) const {
        if (UIGamePlayController* u = ui()) {
            s.score = u->score;
            s.coins = u->currency;
            s.progress = u->fillPersent;
        }
    }
};

// Counts the object itself and everything below it, without testing whether an object is active.
int countStars(sb::GameObject& go) {
    int n = go.compareTag(TagDefine::star) ? 1 : 0;
    for (int i = 0; i < go.transform().childCount(); ++i) n += countStars(go.transform().child(i).gameObject());
    return n;
}

// One headless run, step by step: set up the process, the world and the scene; play frame by frame
// (the start tap, the continue offer, the step, what the step did, a stall); then read the summary.
class HeadlessRun {
public:
    // Keeps references to both arguments, so the caller's options and summary must outlive this
    // object.
    HeadlessRun(const RunOptions& options, RunSummary& summary)
        : options_(options), summary_(summary), process_(options.quiet, options.preferenceFile) {
        summary_.song = options.song;
    }
    ~HeadlessRun() {
        // Runs before the members are destroyed, so the world is told before its own teardown
        // begins. It applies when the caller says the process ends straight after the run.
        if (options_.exitAfter && world_) world().leaveMemoryToExit();
    }

    // False with the summary's cause and error set when the run cannot be played.
    bool setUp() {
        // The process comes first: seed, stored level and counters must be in place before the
        // world and the scene read them.
        setUpProcess();
        setUpWorld();
        std::string why;
        if (!makeSoundManager(why)) return fail(why);
        host_->stepFrame();  // the music player starts (and decides hand-sync mode for song 0)
        // Set after that first frame, so the requested song and sync mode replace whatever it
        // decided.
        PlayerPrefsController::MusicPlay(options_.song);
        Util::checkEnableSync = options_.handSync;
        if (!options_.inputFile.empty()) {
            try {
                script_ = std::make_unique<sb::InputScript>(sb::InputScript::load(options_.inputFile));
            } catch (const std::exception& e) {
                return fail(e.what());
            }
        }
        // Cleared before the scene loads, so pieces and sounds counted from the load onwards
        // belong to this run alone.
        runstats::reset();
        try {
            world().loadSceneNow(kGameplayScene);
        } catch (const std::exception& e) {
            return fail(std::string("gameplay scene: ") + e.what());
        }
        // Fits between two limits: the scene must be loaded for its pieces to exist, and its first
        // frame must not have been stepped, or the level is already planned.
        if (!choosePiece()) return false;
        if (script_) sb::input().play(*script_);
        if (!options_.recordFile.empty()) sb::input().startRecording();
        // An input script takes the automatic player's place, whatever mode the options ask for;
        // two sources would fight over the same pointer.
        autoplayer_.emplace(script_ ? AutoplayMode::Off : options_.autoplay, sb::input().screenSize());
        return true;
    }

    // Runs until the results show, the run stalls, the level turns out to be unusable or the
    // frames run out, then settles the cause and the outcome.
    void play() {
        const std::int64_t maxFrames = this->maxFrames();
        const auto wallStart = std::chrono::steady_clock::now();
        const double gameStart = world().clock().unscaledTime();
        run_.observe();
        for (; frame_ < maxFrames; ++frame_) {
            // Stopping here leaves the frame unstepped, so it isn't counted; the other exits add
            // one because `break` skips the loop's increment.
            if (!beforeStep()) break;
            if (!script_) autoplayer_->beforeStep();
            host_->stepFrame();
            run_.observe();
            afterStep();
            // Checked before the callback, so the frame in which a stall is declared isn't passed
            // to `onStep`.
            if (stalled()) {
                ++frame_;
                break;
            }
            if (options_.onStep) options_.onStep(frame_);
            if (run_.resultsShown()) {
                ++frame_;
                break;
            }
        }
        const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        summary_.frames = frame_;
        summary_.game_seconds = world().clock().unscaledTime() - gameStart;
        // Game time per second of real time: 30 s played in 2 s gives 15. A measured time of zero
        // gives 0 and avoids the division.
        summary_.realtime_factor = wall > 0 ? summary_.game_seconds / wall : 0;
        // A cause already set by `beforeStep` or `stalled` stays. Otherwise running out of frames,
        // or an observer that knows no cause, becomes a timeout.
        if (summary_.cause == RunCause::None) {
            if (frame_ >= maxFrames || run_.lastCause() == RunCause::None) summary_.cause = RunCause::Timeout;
            else summary_.cause = run_.lastCause();
        }
        // Both must agree: a won run whose cause was settled as something else is reported as
        // lost.
        summary_.outcome = run_.won() && summary_.cause == RunCause::Win ? RunOutcome::Won : RunOutcome::Lost;
    }

    // What the scene shows at the end of the run.
    void readSummary() {
        // Must run while the world still exists, since the figures are read from live scene
        // objects.
        ui_.figures(summary_);
        if (ControlTrigger* ct = ControlTrigger::Instance()) {
            summary_.stars_collected = ct->starsEaten;
            summary_.stars_doubled = ct->starsDoubled;
            summary_.bags = ct->bagsEaten;
        }
        // Counted in the scene as it stands at the end of the run, from each root downwards.
        if (sb::Scene* scene = world().activeScene())
            for (const auto& root : scene->roots()) summary_.stars_placed += countStars(*root);
        if (GameManager* gm = GameManager::Instance()) {
            summary_.songName = gm->song.Name_Song;
            summary_.beat_sync_ms = run_.beatSyncStats();
        }
        summary_.events = events_->events();
        for (const auto& [id, count] : runstats::pieces()) summary_.pieces.emplace_back(id, count);
        for (const auto& [name, count] : runstats::actions()) summary_.actions[name] = count;
        for (const auto& [name, count] : runstats::sounds()) summary_.sounds[name] = count;
        // A host error is a warning here and leaves cause and outcome as `play` set them.
        if (!host_->result().error.empty()) sb::log::warning("headless run: " + host_->result().error);
        saveRecording();
    }

private:
    // Opens the optional, then the scope inside it, so it may be called only after `setUpWorld`
    // has created the world.
    sb::World& world() { return **world_; }
    std::int64_t maxFrames() const { return static_cast<std::int64_t>(options_.maxSeconds / kStep); }

    // Returns false so that a failing step can record its reason and leave in one statement.
    bool fail(const std::string& why) {
        summary_.cause = RunCause::Error;
        summary_.error = why;
        return false;
    }

    // The stored level, the seed, a network for the rewarded video, fresh game counters.
    void setUpProcess() {
        // Without a requested level, the one already in the store is played.
        if (options_.level) PlayerPrefsController::Level(*options_.level);
        if (options_.seed) sb::random().seed(*options_.seed);
        if (options_.continueAnswer == ContinueAnswer::Accept) {
            // The continue offer plays a rewarded video only with a network.
            auto device = std::make_unique<sb::LocalDeviceInfo>();
            device->setReachability(sb::Reachability::ReachableViaLocalAreaNetwork);
            // The service that was installed before is handed to the process object, which
            // outlives the world.
            process_.previousDevice = sb::installDeviceInfo(std::move(device));
        }
        Util::resetForTests();
        SCR_Pool::Flush();
    }

    // The world, the analytics it records, the component types, the scene and the host that steps it.
    void setUpWorld() {
        // Created first, because the analytics clock below reads this world and the registrations
        // that follow are made for it.
        world_.emplace();
        sb::World& w = world();
        auto analytics = std::make_unique<sb::MemoryAnalytics>([&w] { return w.clock().time(); });
        // The installed service owns the object from the next line on; this pointer is for reading
        // the events later.
        events_ = analytics.get();
        process_.previousAnalytics = sb::installAnalytics(std::move(analytics));
        registerRunComponents();
        // The one scene a single run needs, registered under the index that `setUp` loads.
        sb::Assets::registerScene(w, kGameplayScene, "gameplay", "scenes/gameplay.json");
        sb::HeadlessOptions hostOptions;
        // Slightly more than `play` can step, so its own limit is reached first.
        hostOptions.frames = static_cast<int>(maxFrames() + 2);
        hostOptions.step = kStep;
        hostOptions.framesDir = options_.framesDir;
        hostOptions.renderEvery = std::max(1, options_.frameEvery);
        // A width or height of zero or less becomes 1, so the frame has at least one pixel each
        // way.
        hostOptions.width = std::max(1, options_.width);
        hostOptions.height = std::max(1, options_.height);
        hostOptions.safeAreaTop = options_.safeAreaTop;
        host_ = std::make_unique<sb::HeadlessHost>(hostOptions);
    }

    // `--piece`: every obstacle slot uses it. The level is planned when the scene's first frame
    // starts the builder, so it is set before.
    bool choosePiece() {
        // 0 stands for no choice and leaves the planner's own pieces.
        if (options_.piece == 0) return true;
        GameManager* gm = GameManager::Instance();
        const RemoteSyncAnimation* pieces = RemoteSyncAnimation::instance.get();
        // The id is an index into `ListAnim`. With 30 entries, 1 to 29 can be chosen, and an empty
        // entry is refused just like an index outside the list.
        if (!pieces || options_.piece < 0 || options_.piece >= static_cast<int>(pieces->ListAnim.size()) ||
            !pieces->ListAnim[static_cast<std::size_t>(options_.piece)])
            return fail("no level piece has id " + std::to_string(options_.piece));
        // Once the manager has started, the id would come too late; that is logged and the run
        // goes on with the level as planned.
        if (gm && !gm->started()) gm->idPlatformTest = options_.piece;
        else sb::log::error("headless run: the level was planned before --piece could be set");
        return true;
    }

    // The input of the frame about to be stepped. False when the run cannot go on.
    bool beforeStep() {
        // Passes once, in the first frame that finds the level placed. A level error ends the run
        // there; otherwise the start tap is set two frames later.
        if (!tapScheduled_ && run_.placed()) {
            tapScheduled_ = true;
            if (!run_.levelError().empty()) {
                summary_.cause = RunCause::NoLevel;
                summary_.error = run_.levelError();
                return false;
            }
            tapAt_ = frame_ + 2;
        }
        // A script supplies its own taps, including the start and the answer to a lost life.
        if (!script_) {
            tapStartPanel();
            answerLostLife();
        }
        return true;
    }

    // The first touch on the start panel.
    void tapStartPanel() {
        if (run_.started() || tapAt_ < 0) return;
        if (frame_ == tapAt_) tap();
        ControlPlayer* cp = ControlPlayer::Instance();
        // Ten frames after the tap the runner should be live: level placed at frame 40, tap at 42,
        // check at 52. If it isn't, the panel's own operation is called, and without an interface
        // the manager starts the game.
        if (frame_ == tapAt_ + 10 && !(cp && cp->_isLive)) {
            sb::log::warning("headless run: the start panel did not take the tap; starting the run directly");
            if (!ui_.press(&UIGamePlayController::PanelStart_Click))
                if (GameManager* gm = GameManager::Instance()) gm->StartGame();
        }
    }

    // A lost life: the continue offer answered as asked, the rewarded video watched to its end.
    void answerLostLife() {
        ControlPlayer* cp = ControlPlayer::Instance();
        // Goes on only while a life is lost: the run has started, the runner is no longer live and
        // the song isn't won.
        if (!run_.started() || !cp || cp->_isLive || run_.won()) return;
        const ContinueAnswer answer = options_.continueAnswer;
        // `continues` goes up when the runner resumes, not at the click. With a limit of 1 the
        // first offer is accepted and the second declined.
        const bool mayContinue = answer == ContinueAnswer::Accept && summary_.continues < options_.maxContinues;
        // A pending click, with its frame kept until the runner resumes, stops the button from
        // being pressed again in each frame the offer stays up.
        if (ui_.offerShown() && clickedContinueAt_ < 0 && mayContinue) {
            ui_.press(&UIGamePlayController::btnContinueClick);
            clickedContinueAt_ = frame_;
            fallbackGiven_ = false;
        } else if (ui_.declineShown() &&
                   (answer == ContinueAnswer::Decline || (answer == ContinueAnswer::Accept && !mayContinue))) {
            // Reached for Decline, and for Accept once the continues are used up. An answer that
            // is neither leaves the offer standing.
            ui_.press(&UIGamePlayController::btnNothankClick);
        }
        // The test video rewards after its countdown; then close it as a player would.
        sb::LocalAdsProvider* localAd = sb::localAds();
        const bool videoShowing = localAd && localAd->showing();
        if (videoShowing) localAd->closeShowing();
        // Gives the video 30 frames, half a second of game time, to appear: clicked at frame 500,
        // the reward is handed out from 530 on if neither a video nor the continue panel is
        // showing.
        if (clickedContinueAt_ >= 0 && !videoShowing && !ui_.continuePanelShown() &&
            frame_ - clickedContinueAt_ >= 30 && !fallbackGiven_) {
            fallbackGiven_ = true;
            // No rewarded video came: hand out the reward the video would have given.
            sb::log::warning("headless run: no rewarded video; continuing as if it was watched");
            ui_.press(&UIGamePlayController::GameContinue);
        }
        // One tap per continue; the flag is cleared when the runner resumes.
        if (ui_.continuePanelShown() && !tappedContinue_) {
            tap();
            tappedContinue_ = true;
        }
    }

    // Continues counted with the music positions around them.
    void afterStep() {
        SoundManager* sm = SoundManager::Instance();
        const bool music = sm && sm->music;
        // A resume counts only when a click of ours is pending. Clearing the click and the tap
        // flag here readies both for the next lost life.
        if (run_.resumed() && clickedContinueAt_ >= 0) {
            ++summary_.continues;
            // Pairs the music position at the loss with the one now, so a loss at 42.5 s and a
            // resume at 40 s show a rewind of 2.5 s.
            if (music) summary_.rewinds.emplace_back(lostAtMusic_, sm->music->time());
            clickedContinueAt_ = -1;
            tappedContinue_ = false;
        }
        // Comes after the resume, so the pair above uses the loss that led to it and not a new one
        // from the same step.
        if (run_.lifeLost()) {
            summary_.obstacle = run_.obstacle();
            if (music) lostAtMusic_ = sm->music->time();
        }
    }

    // A live runner that gets no further for this long will not finish the song.
    bool stalled() {
        ControlPlayer* cp = ControlPlayer::Instance();
        if (!run_.live() || run_.won() || !cp) {
            stillSince_ = -1;  // lost, at the continue offer or won
            return false;
        }
        const float z = cp->transform().position().z;
        const double now = world().clock().time();  // stands still while the game is paused
        // Measured from the furthest point and not from the last frame, so slow movement adds up:
        // at 0.0004 per frame the third frame passes the 0.001 threshold and restarts the clock.
        if (z > furthestZ_ + 1e-3f || stillSince_ < 0) {  // forward, or a new life (a continue rewinds z)
            furthestZ_ = z;
            stillSince_ = now;
            return false;
        }
        // A runner still since 12.0 s is given up at 17.0 s. Setting the cause here keeps `play`
        // from choosing another.
        if (now - stillSince_ < kStallSeconds) return false;
        summary_.cause = RunCause::Stalled;
        summary_.error = "the runner has not moved forward for " + std::to_string(static_cast<int>(kStallSeconds)) +
                         " s (at z " + std::to_string(z) + ")";
        return true;
    }

    void saveRecording() {
        if (options_.recordFile.empty()) return;
        // Yields nothing when there is no recording to stop. A file that can't be written is
        // logged and doesn't alter the run's result.
        if (auto rec = sb::input().stopRecording()) {
            auto saved = rec->save(options_.recordFile);
            if (!saved) sb::log::error("headless run: cannot write " + options_.recordFile);
        }
    }

    // Press and release go into the same frame, at the centre of the screen.
    static void tap() {
        sb::Vec2 c = sb::input().screenSize() * 0.5f;
        sb::input().contactDown(sb::Input::kMouseContact, c);
        sb::input().contactUp(sb::Input::kMouseContact, c);
    }

    const RunOptions& options_;
    RunSummary& summary_;
    // Declared in the order they are made, so they go in the reverse order.
    HeadlessProcess process_;
    std::optional<sb::WorldScope> world_;
    sb::MemoryAnalytics* events_ = nullptr;
    std::unique_ptr<sb::HeadlessHost> host_;
    std::unique_ptr<sb::InputScript> script_;
    std::optional<AutoPlayer> autoplayer_;
    RunObserver run_;
    Interface ui_;

    std::int64_t frame_ = 0;
    bool tapScheduled_ = false;
    // -1 until the level is placed, then the frame of the start tap.
    std::int64_t tapAt_ = -1;
    std::int64_t clickedContinueAt_ = -1;
    bool tappedContinue_ = false;
    bool fallbackGiven_ = false;  // the stand-in reward, once per click, when no video came
    double lostAtMusic_ = 0;
    // Starts far below any level position; after a continue `stillSince_` at -1 lets a smaller z
    // replace it.
    float furthestZ_ = -1e30f;
    double stillSince_ = -1;
};

}  // namespace

RunSummary runHeadless(const RunOptions& options) {
    RunSummary summary;
    // The summary is declared first because the run refers to it and must be destroyed before it.
    HeadlessRun run(options, summary);
    // After a failed setup the summary carries cause and error, and the remaining fields keep
    // their defaults.
    if (!run.setUp()) return summary;
    run.play();
    run.readSummary();
    return summary;
}

namespace {
nlohmann::json eventJson(const sb::AnalyticsEvent& e) {
    nlohmann::json params = nlohmann::json::array();
    for (const auto& p : e.params) {
        nlohmann::json v;
        // Stores the value in its own type, so a number stays a number in the output.
        std::visit([&v](const auto& x) { v = x; }, p.value);
        params.push_back({{"name", p.name}, {"value", v}});
    }
    return {{"name", e.name}, {"params", params}};
}
}  // namespace

// The obstacle and the error appear only when they are set, so a reader has to allow for both keys
// being absent.
std::string toJson(const RunSummary& s) {
    nlohmann::json j;
    j["outcome"] = toString(s.outcome);
    j["cause"] = toString(s.cause);
    if (!s.obstacle.empty()) j["obstacle"] = s.obstacle;
    j["song"] = s.song;
    j["song_name"] = s.songName;
    j["score"] = s.score;
    j["coins"] = s.coins;
    j["stars_collected"] = s.stars_collected;
    j["stars_placed"] = s.stars_placed;
    j["progress"] = s.progress;
    j["continues"] = s.continues;
    nlohmann::json rw = nlohmann::json::array();
    for (const auto& [lost, resumed] : s.rewinds) rw.push_back({{"lost_at", lost}, {"resumed_at", resumed}});
    j["rewinds"] = rw;
    j["bags"] = s.bags;
    j["stars_doubled"] = s.stars_doubled;
    nlohmann::json ev = nlohmann::json::array();
    for (const auto& e : s.events) ev.push_back(eventJson(e));
    j["events"] = ev;
    const BeatSyncStats& b = s.beat_sync_ms;
    j["beat_sync_ms"] = {{"beats", b.beats},   {"landings", b.landings}, {"count", b.count},
                         {"off_beat", b.off_beat}, {"mean", b.mean},     {"median", b.median},
                         {"p99", b.p99},       {"max", b.max}};
    // A list of pairs and not an object, which keeps the order of the summary and leaves the ids
    // as numbers.
    nlohmann::json pieces = nlohmann::json::array();
    for (const auto& [id, count] : s.pieces) pieces.push_back({{"id", id}, {"count", count}});
    j["pieces"] = pieces;
    // Created before the loop, because a key that is never assigned would be missing instead of an
    // empty object when nothing was counted.
    j["actions"] = nlohmann::json::object();
    for (const auto& [name, count] : s.actions) j["actions"][name] = count;
    j["sounds"] = nlohmann::json::object();
    for (const auto& [name, count] : s.sounds) j["sounds"][name] = count;
    j["realtime_factor"] = s.realtime_factor;
    j["game_seconds"] = s.game_seconds;
    j["frames"] = s.frames;
    if (!s.error.empty()) j["error"] = s.error;
    return sb::jsonText(j, 2);
}

// The same figures as lines for the console, without the rewinds, the bags and the doubled stars.
// The percentage is cut off, so 0.999 prints as 99%.
std::string toText(const RunSummary& s) {
    std::ostringstream o;
    o << "song " << s.song << " (" << s.songName << "): " << s.outcome << " (" << s.cause;
    if (!s.obstacle.empty()) o << " at " << s.obstacle;
    o << ")\n";
    if (!s.error.empty()) o << "error: " << s.error << "\n";
    o << "score " << s.score << ", coins " << s.coins << ", stars " << s.stars_collected << "/" << s.stars_placed
      << ", progress " << static_cast<int>(s.progress * 100) << "%, continues " << s.continues << "\n";
    const BeatSyncStats& b = s.beat_sync_ms;
    // Bars mark figures taken from absolute differences. The mean keeps its sign, so landings 10
    // ms early and 10 ms late give mean 0 but median 10.
    o << "landings: " << b.landings << " over " << b.beats << " kept beats, " << b.off_beat
      << " off the beat; mean " << b.mean << " ms, median |" << b.median << "| ms, p99 |" << b.p99 << "| ms, max |"
      << b.max << "| ms\n";
    o << "pieces:";
    for (const auto& [id, count] : s.pieces) o << " " << id << "x" << count;
    o << "\nactions:";
    for (const auto& [name, count] : s.actions) o << " " << name << "x" << count;
    o << "\nsounds:";
    for (const auto& [name, count] : s.sounds) o << " " << name << "x" << count;
    o << "\n";
    o << "events:";
    for (const auto& e : s.events) o << " " << e.name;
    o << "\n";
    o << s.frames << " frames, " << s.game_seconds << " s of game time, " << s.realtime_factor << "x real time\n";
    return o.str();
}
