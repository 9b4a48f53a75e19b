// Every kind of level piece, played on its own (every obstacle slot of the plan is that piece), seen
// as the player sees it. On every step: the runner's whole figure is inside the frame and below the
// HUD's top bar, the camera is outside every model, and no police stands between it and the runner.
// A little after each kind of action first starts, a frame is rendered and checked: not almost one
// colour, and the HUD's texts stand out from what is behind them.
//
// FRAMES_OUT=<folder> keeps the rendered frames there (to look at them), PIECES=<id>,<id> plays only
// those pieces and FRAMES_EVERY=<n> renders a frame every n steps as well; a failing frame is always
// kept in the test's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "game/core/tag_define.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/run/headless_run.h"
#include "game/run/run_stats.h"
#include "game/ui/ui_game_play_controller.h"
#include "support/frame_watch.h"
#include "support/run_frames.h"

namespace {

// Whether the player should see the runner now: on the start panel, while it runs, and through the
// win's celebration until the results cover it.
bool runnerShown() {
    ControlPlayer* player = ControlPlayer::Instance();
    if (!player) return false;
    if (player->_isLive) return true;
    ControlTrigger* trigger = ControlTrigger::Instance();
    if (trigger && trigger->lastEndTag == TagDefine::Win) return true;
    UIGamePlayController* ui = UIGamePlayController::Instance();
    return ui && ui->_startPanel && ui->_startPanel->activeInHierarchy();
}

// The level pieces by id (0, the plain platform, is between all of them).
const int kPieces[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                       23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};
constexpr int kShotDelay = 20;  // steps after an action starts: into its move, where the camera turns
constexpr std::int64_t kPieceInView = 640;  // a step with the first pieces ahead (those with no action)

TEST(PieceFrames, EveryPieceKindKeepsTheRunnerInFrameAndReads) {
    support::FrameShot shot;
    const char* keep = std::getenv("FRAMES_OUT");
    std::set<int> only;
    if (const char* list = std::getenv("PIECES"))
        for (const char* c = list; *c; ++c)
            if (c == list || c[-1] == ',') only.insert(std::atoi(c));
    const int every = std::getenv("FRAMES_EVERY") ? std::atoi(std::getenv("FRAMES_EVERY")) : 0;
    int shots = 0;
    for (const int piece : kPieces) {
        if (!only.empty() && !only.count(piece)) continue;
        SCOPED_TRACE("piece " + std::to_string(piece));
        const support::RunFolder folder("piece_frames");
        support::SceneWatch watch;
        support::Fault pixels;
        std::set<std::string> seen;
        std::set<std::int64_t> due{kPieceInView};
        RunOptions o;
        o.song = 1;
        o.seed = 1;
        o.piece = piece;
        o.autoplay = AutoplayMode::Win;
        o.maxSeconds = 30;  // the piece comes round a few times in that
        o.onStep = [&](std::int64_t step) {
            watch.step(step, runnerShown());
            for (const auto& [name, n] : runstats::actions())
                if (seen.insert(name).second) due.insert(step + kShotDelay);
            if (!shot || (!due.erase(step) && (every <= 0 || step % every != 0))) return;
            ++shots;
            const std::string file = "piece" + std::to_string(piece) + "_" + std::to_string(step) + ".png";
            support::checkGameplayFrame(shot, step, file, keep, folder.path(), pixels);
        };
        const RunSummary s = runHeadless(o);
        ASSERT_TRUE(s.error.empty()) << s.error;
        EXPECT_EQ(watch.faults(), "");
        EXPECT_EQ(pixels.count, 0) << pixels.count << " faults in the rendered frames, first " << pixels.first;
    }
    if (!shot) GTEST_SKIP() << "no offscreen context here: the scene was checked, no frame rendered";
    EXPECT_GT(shots, 0);
}

}  // namespace
