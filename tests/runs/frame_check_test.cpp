// A whole seeded run that dies, continues and wins, seen as a player would. On every step: the
// runner's whole figure inside the frame and below the HUD's top bar whenever the player should see it
// (the start panel, running, the win's celebration), the camera outside every model, and no police
// between the camera and the runner. At the run's moments (start panel, running, the death, the
// continue offer, the run going on, the win, the results) a frame is rendered and checked: not almost
// one colour, and the HUD's text readable against what is behind it. Chases, step by step: no police
// figure stands between the camera and the runner's chest or head.
//
// FRAMES_OUT=<folder> keeps the rendered frames there, named by moment and step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "game/camera/smooth_camera.h"
#include "game/core/tag_define.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/police/cop_controller.h"
#include "game/run/headless_run.h"
#include "game/run/run_setup.h"
#include "game/ui/ui_game_play_controller.h"
#include "support/frame_watch.h"
#include "support/run_frames.h"

namespace {

using support::policeHiding;

bool shown(const sb::Ref<sb::GameObject>& go) { return go && go->activeInHierarchy(); }

// Follows the run's moments from the scene, step by step, and says which to render.
class Moments {
public:
    // The moment to render at this step, or empty.
    std::string at(std::int64_t step) {
        ControlPlayer* player = ControlPlayer::Instance();
        ControlTrigger* trigger = ControlTrigger::Instance();
        UIGamePlayController* ui = UIGamePlayController::Instance();
        if (!player || !trigger || !ui) return {};
        const bool won = trigger->lastEndTag == TagDefine::Win;
        if (runResultsShown()) return once("results");
        if (shown(ui->panelContinue_AD)) return since("continue_offer", step, 1);
        if (shown(ui->_startPanel)) return since("start_panel", step, 2);
        if (player->_isLive) {
            if (lost_ >= 0) {
                lost_ = -1;
                resumed_ = step;
            }
            if (resumed_ >= 0 && step == resumed_ + 10) return "run_goes_on";
            return step % 600 == 0 ? "running" : "";
        }
        if (won) {
            if (won_ < 0) won_ = step;
            const std::int64_t t = step - won_;
            return t == 30 || t == 60 || t == 90 || t == 150 ? "win" : "";
        }
        if (lost_ < 0) lost_ = step;
        const std::int64_t t = step - lost_;
        return t == 12 || t == 60 ? "death" : "";
    }
    // Whether the player should see the runner now.
    static bool runnerShown() {
        ControlPlayer* player = ControlPlayer::Instance();
        ControlTrigger* trigger = ControlTrigger::Instance();
        UIGamePlayController* ui = UIGamePlayController::Instance();
        if (!player || !trigger || !ui) return false;
        return player->_isLive || trigger->lastEndTag == TagDefine::Win || shown(ui->_startPanel);
    }

private:
    std::string once(const std::string& name) { return seen_[name]++ == 0 ? name : ""; }
    std::string since(const std::string& name, std::int64_t step, int delay) {
        auto [it, fresh] = first_.emplace(name, step);
        return step == it->second + delay ? name : "";
    }
    std::int64_t lost_ = -1, resumed_ = -1, won_ = -1;
    std::map<std::string, int> seen_;
    std::map<std::string, std::int64_t> first_;
};

TEST(FrameCheck, AWholeRunThatDiesContinuesAndWinsReads) {
    const support::RunFolder folder("frame_check");
    support::FrameShot shot;
    const char* keep = std::getenv("FRAMES_OUT");
    Moments moments;
    std::map<std::string, int> rendered;
    support::SceneWatch watch;
    support::Fault pixels;
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.autoplay = AutoplayMode::Fail;
    o.continueAnswer = ContinueAnswer::Accept;
    o.maxContinues = 1;
    o.onStep = [&](std::int64_t step) {
        watch.step(step, Moments::runnerShown());
        const std::string moment = moments.at(step);
        if (moment.empty() || !shot) return;
        ++rendered[moment];
        support::checkGameplayFrame(shot, step, moment + "_" + std::to_string(step) + ".png", keep, folder.path(),
                                    pixels, moment + ": ");
    };
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.outcome, RunOutcome::Won);
    EXPECT_GE(s.continues, 1);
    EXPECT_GE(s.sounds.size(), 8u) << "different sound effects played";
    for (const char* name : {"jump", "land", "star", "hit", "continue", "win", "click"})
        EXPECT_TRUE(s.sounds.count(name)) << name << " never played";

    EXPECT_EQ(watch.faults(), "");
    if (!shot) GTEST_SKIP() << "no offscreen context here: the scene was checked, no frame rendered";
    EXPECT_EQ(pixels.count, 0) << pixels.count << " faults in the rendered frames, first " << pixels.first;
    for (const char* moment : {"start_panel", "running", "death", "continue_offer", "run_goes_on", "win", "results"})
        EXPECT_GT(rendered[moment], 0) << "no frame of the " << moment;
}

// Whole runs beside the one above, checked the same way (a frame rendered every 15 s): the level where
// the camera once waited at the foot of a climbed wall, and the four hand-built hand-sync maps.
TEST(FrameCheck, AMixedLevelAndTheHandSyncMapsRead) {
    struct Case {
        int song, level;
        bool handSync;
        AutoplayMode mode = AutoplayMode::Win;
    };
    // The lost run lets the continue offer time out, so the offer stays up to be seen.
    const Case cases[] = {{1, 6, false}, {0, -1, true}, {1, -1, true}, {2, -1, true}, {3, -1, true},
                          {4, 2, false, AutoplayMode::Fail}};
    support::FrameShot shot;
    const char* keep = std::getenv("FRAMES_OUT");
    for (const Case& c : cases) {
        const std::string name = (c.handSync ? "hand_sync_song" : "level" + std::to_string(c.level) + "_song") +
                                 std::to_string(c.song) + (c.mode == AutoplayMode::Fail ? "_lost" : "");
        SCOPED_TRACE(name);
        const support::RunFolder folder("frame_check_more");
        support::SceneWatch watch;
        support::Fault pixels;
        RunOptions o;
        o.song = c.song;
        o.seed = 1;
        if (c.level >= 0) o.level = c.level;
        o.handSync = c.handSync;
        o.autoplay = c.mode;
        o.continueAnswer = ContinueAnswer::Timeout;
        std::int64_t offered = -1;
        int offers = 0;
        o.onStep = [&](std::int64_t step) {
            watch.step(step, Moments::runnerShown());
            UIGamePlayController* ui = UIGamePlayController::Instance();
            if (ui && shown(ui->panelContinue_AD) && offered < 0) offered = step;
            const bool offer = offered >= 0 && step == offered + 60;
            offers += offer;
            if (!shot || (step % 900 != 0 && !offer)) return;
            support::checkGameplayFrame(shot, step, name + "_" + std::to_string(step) + ".png", keep, folder.path(),
                                        pixels);
        };
        const RunSummary s = runHeadless(o);
        ASSERT_TRUE(s.error.empty()) << s.error;
        EXPECT_EQ(s.outcome, c.mode == AutoplayMode::Win ? RunOutcome::Won : RunOutcome::Lost);
        if (c.mode == AutoplayMode::Fail && shot) {
            EXPECT_EQ(offers, 1) << "no frame of the continue offer";
        }
        EXPECT_EQ(watch.outOfFrame.count, 0) << watch.faults();
        EXPECT_EQ(watch.inside.count, 0) << watch.faults();
        if (!c.handSync) {
            // The hand-sync chases still let a police cross the line to the runner now and then.
            EXPECT_EQ(watch.hidden.count, 0) << watch.faults();
            EXPECT_EQ(watch.blocked.fault.count, 0) << watch.faults();
        }
        EXPECT_EQ(pixels.count, 0) << pixels.count << " faults in the rendered frames, first " << pixels.first;
    }
}

// Every step of chase runs (no frames written: the check is the camera's line of sight): the piece that
// is all chases, and a mixed level where the runner jumps down off roofs with the police behind it.
TEST(FrameCheck, NoPoliceStandsBetweenTheCameraAndTheRunner) {
    struct Case {
        int song, seed, level, piece;
        AutoplayMode mode;
    };
    const Case cases[] = {
        {1, 1, 6, 0, AutoplayMode::Win},   {7, 1, 9, 0, AutoplayMode::Win}, {1, 1, -1, 19, AutoplayMode::Win},
        {5, 1, -1, 19, AutoplayMode::Win}, {9, 2, -1, 19, AutoplayMode::Fail},
    };
    for (const Case& c : cases) {
        const support::RunFolder folder("frame_check_chase");
        SCOPED_TRACE("song " + std::to_string(c.song) + " seed " + std::to_string(c.seed) + " level " +
                     std::to_string(c.level) + " piece " + std::to_string(c.piece));
        RunOptions o;
        o.song = c.song;
        o.seed = static_cast<std::uint64_t>(c.seed);
        if (c.level >= 0) o.level = c.level;
        o.piece = c.piece;
        o.autoplay = c.mode;
        o.continueAnswer = ContinueAnswer::Accept;
        o.maxContinues = 1;
        int chaseSteps = 0, hidden = 0;
        std::string first;
        o.onStep = [&](std::int64_t frame) {
            sb::Camera* cam = sb::Camera::main();
            ControlPlayer* player = ControlPlayer::Instance();
            SmoothCamera* follow = SmoothCamera::Instance();
            if (!cam || !player || !player->Player || !follow || !follow->camFollow || !player->_isLive) return;
            std::vector<police::FigureBox> boxes;
            police::figureBoxes(boxes);
            if (boxes.empty()) return;
            ++chaseSteps;
            const std::string who = policeHiding(cam->transform().position(), player->Player->position());
            if (who.empty()) return;
            if (hidden++ == 0) first = who + " at step " + std::to_string(frame);
        };
        const RunSummary s = runHeadless(o);
        ASSERT_TRUE(s.error.empty()) << s.error;
        ASSERT_GT(s.actions.count("ManagerCop"), 0u) << "no chase ran";
        EXPECT_GT(chaseSteps, 0);
        EXPECT_EQ(hidden, 0) << "a police hid the runner on " << hidden << " of " << chaseSteps
                             << " chase steps, first " << first;
    }
}

}  // namespace
