/*
 * Plays one song without a player and condenses the result into a RunSummary, which two formatters
 * then write as JSON or plain text. runHeadless prepares process-wide state, a world, a host and
 * the music player, loads the gameplay scene, then advances it in fixed steps. Before each step it
 * presses what the interface currently asks for; after it, it compares the runner's live flag with
 * the previous frame's to notice starts, lost lives and continues. When an input script is given,
 * the script drives the run and these presses are left out. Failures on the way are reported in
 * the summary's cause and error.
 */
#include "game/player/headless_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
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
#include "game/player/run_setup.h"
#include "game/player/run_stats.h"
#include "game/police/cop_controller.h"
#include "game/ui/ui_game_play_controller.h"


namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr int kGameplayScene = 2;
// Measured on the world clock, so at normal speed this is about 300 steps.
constexpr double kStallSeconds = 5;

bool active(const sb::Ref<sb::GameObject>& go) { return go && go->activeInHierarchy(); }

// What the driver reads and presses on the in-game interface.
struct Interface {
    // Looked up again on each call and not stored, because the driver keeps one Interface for the
    // whole loop while the controller belongs to the scene.
    static UIGamePlayController* ui() { return UIGamePlayController::Instance(); }
    // Taking a pointer to member lets one null-checked test serve the different panels; without an
    // interface a panel simply counts as hidden.
    static bool on(sb::Ref<sb::GameObject> UIGamePlayController::*panel) {
        UIGamePlayController* u = ui();
        return u && active(u->*panel);
    }
    bool offerShown() const { return on(&UIGamePlayController::panelContinue_AD); }
    bool declineShown() const { return on(&UIGamePlayController::btnNothank_AD); }
    bool continuePanelShown() const { return on(&UIGamePlayController::_continuePanel); }
    bool resultsShown() const { return runResultsShown(); }
    // Presses one of the interface's buttons by its operation; false without an interface.
    bool press(void (UIGamePlayController::*button)()) const {
        UIGamePlayController* u = ui();
        if (!u) return false;
        (u->*button)();
        return true;
    }
    // Without an interface the summary keeps the values it already has.
    void figures(RunSummary& s) const {
        if (UIGamePlayController* u = ui()) {
            s.score = u->score;
            s.coins = u->currency;
            s.progress = u->fillPersent;
        }
    }
};

// Depth-first over the whole subtree, the object itself included: a tagged object with two tagged
// children gives 3. Whether an object is active is not checked, so switched-off stars count too.
int countStars(sb::GameObject& go) {
    int n = go.compareTag(TagDefine::star) ? 1 : 0;
    for (int i = 0; i < go.transform().childCount(); ++i) n += countStars(go.transform().child(i).gameObject());
    return n;
}

// Restores what a run changes in the process when it ends, however it ends.
}  // namespace

RunSummary runHeadless(const RunOptions& options) {
    RunSummary summary;
    summary.song = options.song;

    // Declared before the world, so it is destroyed after it, on the early error returns as well
    // as at the end.
    HeadlessProcess process(options.quiet, options.preferenceFile);
    if (options.level) PlayerPrefsController::Level(*options.level);
    // Seeded before the world and scene exist, so random draws made while they are built already
    // follow the seed.
    if (options.seed) sb::random().seed(*options.seed);
    if (options.continueAnswer == ContinueAnswer::Accept) {
        // The continue offer plays a rewarded video only with a network.
        auto device = std::make_unique<sb::LocalDeviceInfo>();
        device->setReachability(sb::Reachability::ReachableViaLocalAreaNetwork);
        process.previousDevice = sb::installDeviceInfo(std::move(device));
    }
    Util::resetForTests();
    SCR_Pool::Flush();

    sb::WorldScope world;
    sb::World& w = *world;
    auto analytics = std::make_unique<sb::MemoryAnalytics>([&w] { return w.clock().time(); });
    // Ownership moves to the installed analytics below; this plain pointer is kept to read the
    // collected events into the summary at the end.
    sb::MemoryAnalytics* events = analytics.get();
    process.previousAnalytics = sb::installAnalytics(std::move(analytics));

    registerRunComponents();
    sb::Assets::registerScene(w, kGameplayScene, "gameplay", "scenes/gameplay.json");
    // The fraction is dropped: 2.51 s is 150.6 steps, so 150 frames.
    const std::int64_t maxFrames = static_cast<std::int64_t>(options.maxSeconds / kStep);
    sb::HeadlessOptions hostOptions;
    // One frame goes to starting the music player and at most maxFrames to the loop, which leaves
    // one spare: for 150 loop frames the host gets 152 and uses up to 151.
    hostOptions.frames = static_cast<int>(maxFrames + 2);
    hostOptions.step = kStep;
    hostOptions.framesDir = options.framesDir;
    // The lower bound of 1 here and on the size keeps zero or negative options from reaching the
    // host.
    hostOptions.renderEvery = std::max(1, options.frameEvery);
    hostOptions.width = std::max(1, options.width);
    hostOptions.height = std::max(1, options.height);
    hostOptions.safeAreaTop = options.safeAreaTop;
    sb::HeadlessHost host(hostOptions);

    std::string why;
    if (!makeSoundManager(why)) {
        summary.cause = "error";
        summary.error = why;
        return summary;
    }
    host.stepFrame();  // the music player starts (and decides hand-sync mode for song 0)
    PlayerPrefsController::MusicPlay(options.song);
    // Must follow that first frame: the music player's start settles the sync mode itself, so a
    // value set earlier could be replaced.
    Util::checkEnableSync = options.handSync;

    // Besides holding the script, a non-null pointer is the test used below for "the script drives
    // this run", which turns off the taps, the continue handling and the autoplayer.
    std::unique_ptr<sb::InputScript> script;
    if (!options.inputFile.empty()) {
        try {
            script = std::make_unique<sb::InputScript>(sb::InputScript::load(options.inputFile));
        } catch (const std::exception& e) {
            summary.cause = "error";
            summary.error = e.what();
            return summary;
        }
    }

    // Cleared before the load, so pieces and actions counted from the scene's loading onwards
    // belong to this run and those of an earlier run do not.
    runstats::reset();
    try {
        w.loadSceneNow(kGameplayScene);
    } catch (const std::exception& e) {
        summary.cause = "error";
        summary.error = std::string("gameplay scene: ") + e.what();
        return summary;
    }
    // The level is planned when the scene's first frame starts the builder.
    if (options.piece != 0) {
        GameManager* gm = GameManager::Instance();
        const RemoteSyncAnimation* pieces = RemoteSyncAnimation::instance.get();
        // An id must lie inside the list and its entry must be filled: with 12 entries, 11 is the
        // last id accepted and 12 ends the run with an error. Zero never gets here, as it means
        // that no particular piece was asked for.
        if (!pieces || options.piece < 0 || options.piece >= static_cast<int>(pieces->ListAnim.size()) ||
            !pieces->ListAnim[static_cast<std::size_t>(options.piece)]) {
            summary.cause = "error";
            summary.error = "no level piece has id " + std::to_string(options.piece);
            return summary;
        }
        if (gm && !gm->started()) gm->idPlatformTest = options.piece;
        else sb::log::error("headless run: the level was planned before --piece could be set");
    }
    // Playback and recording both begin here, after the scene load and before the first loop
    // frame, so they share the same starting point.
    if (script) sb::input().play(*script);
    if (!options.recordFile.empty()) sb::input().startRecording();

    AutoPlayer autoplayer(script ? AutoplayMode::Off : options.autoplay, sb::input().screenSize());
    Interface ui;
    // Started after all loading, so the real-time factor measures only the loop.
    const auto wallStart = std::chrono::steady_clock::now();
    const double gameStart = w.clock().unscaledTime();

    BeatSyncMonitor beatSync;
    bool fallbackGiven = false;  // the stand-in reward, once per click, when no video came
    bool prepared = false;
    bool started = false;
    bool wasLive = false;
    bool won = false;
    int fatalSeen = 0;
    // Starts from the counter's current value, since only a change during this run means a catch.
    int catchesSeen = police::catchCount();
    // Stays -1 until the level is ready, then holds the frame on which the start panel is tapped.
    int tapAt = -1;
    // The frame on which the continue button was pressed, or -1 while no continue is pending. It
    // both prevents a second press and tells a revived runner from a first start.
    int clickedContinueAt = -1;
    bool tappedContinue = false;
    double lostAtMusic = 0;
    std::int64_t frame = 0;
    std::string endCause;
    // Far below any real position, so the first live frame counts as progress.
    float furthestZ = -1e30f;
    double stillSince = -1;

    // Press and release in the middle of the screen, with no frame between them.
    auto tap = [&] {
        sb::Vec2 c = sb::input().screenSize() * 0.5f;
        sb::input().contactDown(sb::Input::kMouseContact, c);
        sb::input().contactUp(sb::Input::kMouseContact, c);
    };

    for (; frame < maxFrames; ++frame) {
        // The singletons are fetched before the step and again after it, because a step can create
        // or remove them.
        GameManager* gm = GameManager::Instance();
        ControlPlayer* cp = ControlPlayer::Instance();
        ControlTrigger* ct = ControlTrigger::Instance();

        if (!prepared && gm && gm->started()) {
            prepared = true;
            if (!gm->levelError.empty()) {
                summary.cause = "no level";
                summary.error = gm->levelError;
                break;
            }
            beatSync.prepare(*gm);
            // If the level is ready on frame 1, the tap comes on frame 3 and the direct start
            // below on frame 13, should the runner still not be live.
            tapAt = static_cast<int>(frame) + 2;
        }
        // The first touch on the start panel.
        if (!script && !started && tapAt >= 0 && frame == tapAt) tap();
        if (!script && !started && tapAt >= 0 && frame == tapAt + 10 && !(cp && cp->_isLive)) {
            sb::log::warning("headless run: the start panel did not take the tap; starting the run directly");
            if (!ui.press(&UIGamePlayController::PanelStart_Click) && gm) gm->StartGame();
        }

        // Lost lives and the continue offer.
        if (!script && started && cp && !cp->_isLive && !won) {
            // The count rises only when the runner is live again. With maxContinues at 1, the
            // first loss accepts (0 < 1) and the second takes the decline branch (1 < 1 fails).
            bool mayContinue = options.continueAnswer == ContinueAnswer::Accept && summary.continues < options.maxContinues;
            if (ui.offerShown() && clickedContinueAt < 0 && mayContinue) {
                ui.press(&UIGamePlayController::btnContinueClick);
                clickedContinueAt = static_cast<int>(frame);
                fallbackGiven = false;
            } else if (ui.declineShown() && (options.continueAnswer == ContinueAnswer::Decline ||
                                             (options.continueAnswer == ContinueAnswer::Accept && !mayContinue))) {
                ui.press(&UIGamePlayController::btnNothankClick);
            }
            // The test video rewards after its countdown; then close it as a player would.
            sb::LocalAdsProvider* localAd = sb::localAds();
            // Read before the video is closed, so the fallback below cannot fire in the same pass
            // that closes one.
            const bool videoShowing = localAd && localAd->showing();
            if (videoShowing) localAd->closeShowing();
            // Thirty frames are half a second at this step: a button pressed on frame 400 gets its
            // fallback on frame 430 at the earliest, and only if neither a video nor the continue
            // panel is up.
            if (clickedContinueAt >= 0 && !videoShowing && !ui.continuePanelShown() &&
                frame - clickedContinueAt >= 30 && !fallbackGiven) {
                fallbackGiven = true;
                // No rewarded video came: hand out the reward the video would have given.
                sb::log::warning("headless run: no rewarded video; continuing as if it was watched");
                ui.press(&UIGamePlayController::GameContinue);
            }
            // The continue panel waits for a touch of its own. The flag limits this to one tap per
            // continue and is cleared once the runner is live.
            if (ui.continuePanelShown() && !tappedContinue) {
                tap();
                tappedContinue = true;
            }
        }

        // Runs before the step so that its input is there for the frame about to be simulated.
        if (!script) autoplayer.beforeStep();
        host.stepFrame();

        gm = GameManager::Instance();
        cp = ControlPlayer::Instance();
        ct = ControlTrigger::Instance();
        bool live = cp && cp->_isLive;
        if (live && !started) started = true;
        // Dead to live with a continue pending is a revival. The run's first start also goes from
        // dead to live, but with clickedContinueAt at -1, so it is not counted.
        if (live && !wasLive && clickedContinueAt >= 0) {
            ++summary.continues;
            if (SoundManager* sm = SoundManager::Instance(); sm && sm->music)
                summary.rewinds.emplace_back(lostAtMusic, sm->music->time());
            clickedContinueAt = -1;
            tappedContinue = false;
        }
        // Live to dead happens once per life, so the cause is worked out here. A new end contact
        // is tested first, then a new police catch; if neither counter moved, the life is put down
        // as stalled.
        if (!live && wasLive && ct) {
            // Why this life ended.
            if (ct->endContacts != fatalSeen && !ct->lastEndTag.empty()) {
                // Only the fall and win tags are told apart; every other end tag is reported as
                // "die".
                endCause = ct->lastEndTag == TagDefine::Die2 ? "fall" : ct->lastEndTag == TagDefine::Win ? "win" : "die";
                summary.obstacle = ct->lastEndObstacle;
            } else if (police::catchCount() != catchesSeen) {
                endCause = "police";
                summary.obstacle = police::lastCatchObstacle();
            } else {
                endCause = "stalled";
            }
            // Both counters are brought up to date whatever the cause was, so an event from this
            // life cannot explain the end of the next one.
            catchesSeen = police::catchCount();
            // From here on a win stops the continue handling and the stall check, although the
            // runner is no longer live.
            won = endCause == "win";
            fatalSeen = ct->endContacts;
            // Remembered until a continue succeeds, when it is paired with the music position the
            // song resumes from.
            if (SoundManager* sm = SoundManager::Instance(); sm && sm->music) lostAtMusic = sm->music->time();
        }
        wasLive = live;

        beatSync.observe(cp, SoundManager::Instance());

        // A live runner that gets no further for this long will not finish the song.
        if (live && !won) {
            const float z = cp->transform().position().z;
            const double now = w.clock().time();  // stands still while the game is paused
            // Example: a runner reaches z 40 at 12 s. Unless it passes 40.001 before 17 s on the
            // world clock, the run ends as stalled. The small margin keeps jitter on the spot from
            // counting as progress.
            if (z > furthestZ + 1e-3f || stillSince < 0) {  // forward, or a new life (a continue rewinds z)
                furthestZ = z;
                stillSince = now;
            } else if (now - stillSince >= kStallSeconds) {
                summary.cause = "stalled";
                summary.error = "the runner has not moved forward for " + std::to_string(static_cast<int>(kStallSeconds)) +
                                " s (at z " + std::to_string(z) + ")";
                // Leaving the loop skips its own increment, so the frame just simulated is added
                // by hand, here and at the results exit.
                ++frame;
                break;
            }
        } else {
            stillSince = -1;  // lost, at the continue offer or won
        }

        // Called after the step's bookkeeping, and also on the frame that shows the results, but
        // not on the one that ends in a stall.
        if (options.onStep) options.onStep(frame);
        // The results end the run, not the loss or win itself, so a continue offer can still be
        // answered in between.
        if (started && ui.resultsShown()) {
            ++frame;
            break;
        }
    }
    const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    summary.frames = frame;
    summary.game_seconds = w.clock().unscaledTime() - gameStart;
    summary.realtime_factor = wall > 0 ? summary.game_seconds / wall : 0;
    // A cause set inside the loop is kept. Otherwise reaching the frame limit is a timeout, and an
    // earlier exit takes the cause of the last life.
    if (summary.cause.empty()) {
        if (frame >= maxFrames) summary.cause = "timeout";
        else summary.cause = endCause.empty() ? "timeout" : endCause;
    }
    // Both must agree: a win whose results did not appear before the frame limit has the cause
    // "timeout" and so is "lost".
    summary.outcome = won && summary.cause == "win" ? "won" : "lost";
    ui.figures(summary);
    // The figures are read while the world still exists; it is torn down when this function
    // returns.
    if (ControlTrigger* ct = ControlTrigger::Instance()) {
        summary.stars_collected = ct->starsEaten;
        summary.stars_doubled = ct->starsDoubled;
        summary.bags = ct->bagsEaten;
    }
    if (sb::Scene* scene = w.activeScene())
        for (const auto& root : scene->roots()) summary.stars_placed += countStars(*root);
    if (GameManager* gm = GameManager::Instance()) {
        summary.songName = gm->song.Name_Song;
        // If the level never became ready, there are no beats to judge, and statistics over an
        // empty list are stored.
        summary.beat_sync_ms = beatSync.prepared() ? beatSync.stats() : beatSyncStats({}, 0);
    }
    summary.events = events->events();
    for (const auto& [id, count] : runstats::pieces()) summary.pieces.emplace_back(id, count);
    for (const auto& [name, count] : runstats::actions()) summary.actions[name] = count;
    for (const auto& [name, count] : runstats::sounds()) summary.sounds[name] = count;
    if (!host.result().error.empty()) sb::log::warning("headless run: " + host.result().error);
    if (!options.recordFile.empty()) {
        if (auto rec = sb::input().stopRecording()) {
            auto saved = rec->save(options.recordFile);
            if (!saved) sb::log::error("headless run: cannot write " + options.recordFile);
        }
    }
    return summary;
}

namespace {
// The visitor assigns whichever alternative the parameter holds, so numbers stay numbers and text
// stays text in the JSON.
nlohmann::json eventJson(const sb::AnalyticsEvent& e) {
    nlohmann::json params = nlohmann::json::array();
    for (const auto& p : e.params) {
        nlohmann::json v;
        std::visit([&v](const auto& x) { v = x; }, p.value);
        params.push_back({{"name", p.name}, {"value", v}});
    }
    return {{"name", e.name}, {"params", params}};
}
}  // namespace

// The obstacle and error keys appear only when they have text; the other keys are always written,
// so a reader can rely on them.
std::string toJson(const RunSummary& s) {
    nlohmann::json j;
    j["outcome"] = s.outcome;
    j["cause"] = s.cause;
    if (!s.obstacle.empty()) j["obstacle"] = s.obstacle;
    j["song"] = s.song;
    j["song_name"] = s.songName;
    j["score"] = s.score;
    j["coins"] = s.coins;
    j["stars_collected"] = s.stars_collected;
    j["stars_placed"] = s.stars_placed;
    j["progress"] = s.progress;
    j["continues"] = s.continues;
    // Made an array explicitly: a default JSON value is null, and a run without rewinds would
    // print null, not []. The same holds for the other lists and, with {}, for the action and
    // sound objects.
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
    nlohmann::json pieces = nlohmann::json::array();
    for (const auto& [id, count] : s.pieces) pieces.push_back({{"id", id}, {"count", count}});
    j["pieces"] = pieces;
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

// Progress is a fraction cut to whole percent, so 0.756 prints as 75%.
std::string toText(const RunSummary& s) {
    std::ostringstream o;
    o << "song " << s.song << " (" << s.songName << "): " << s.outcome << " (" << s.cause;
    if (!s.obstacle.empty()) o << " at " << s.obstacle;
    o << ")\n";
    if (!s.error.empty()) o << "error: " << s.error << "\n";
    o << "score " << s.score << ", coins " << s.coins << ", stars " << s.stars_collected << "/" << s.stars_placed
      << ", progress " << static_cast<int>(s.progress * 100) << "%, continues " << s.continues << "\n";
    const BeatSyncStats& b = s.beat_sync_ms;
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
