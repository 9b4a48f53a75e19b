// Whole runs that are lost and continued: wherever the run comes back (the start, a checkpoint, after
// more than one continue), the music is rewound so the landings after it stay on the beat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/base/data_folders.h"
#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/song.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/run/headless_run.h"
#include "game/ui/ui_game_play_controller.h"

namespace {

constexpr int kCheckpointPiece = 39;
constexpr int kDroppingBoxPiece = 38;
constexpr int kBridgePiece = 37;  // its tipping variant
constexpr double kFrameMs = 1000.0 / 60.0;

bool sceneHoldsTheRunner() {
    std::ifstream in(sb::assetsDir() / "scenes/gameplay.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("prefabs/runner.json") != std::string::npos;
}

class Continue : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sceneHoldsTheRunner()) GTEST_SKIP() << "the gameplay scene does not hold prefabs/runner.json yet";
    }
    sb::ScopedPreferences prefs;
};

// The landings of a continued run, as the player hears them: within a frame of their beats, or no
// further off than the same level played through without a loss.
void expectOnTheBeat(const RunSummary& s, const BeatSyncStats& uninterrupted = {}) {
    EXPECT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_GT(s.beat_sync_ms.landings, 0) << toText(s);
    EXPECT_LE(s.beat_sync_ms.off_beat, uninterrupted.off_beat) << toText(s);
    EXPECT_LT(s.beat_sync_ms.median, 2.0) << toText(s);
    EXPECT_LE(s.beat_sync_ms.max, std::max(kFrameMs, uninterrupted.max + 0.5)) << toText(s);
}

struct StartCase {
    int song;
    const char* what;
};

class ContinueFromTheStart : public Continue, public ::testing::WithParamInterface<StartCase> {};

// Lost before the first checkpoint: the start is the checkpoint, and the continue plays the song
// again as the start did (section start, start delay).
TEST_P(ContinueFromTheStart, LandingsStayOnTheBeat) {
    RunOptions o;
    o.song = GetParam().song;
    o.seed = 1;
    o.autoplay = AutoplayMode::Fail;
    o.continueAnswer = ContinueAnswer::Accept;
    float musicAtStart = -1000;  // the checkpoint record once the run started
    float origin = -1, delay = -1;
    bool sawStart = false;
    o.onStep = [&](std::int64_t) {
        ControlPlayer* cp = ControlPlayer::Instance();
        ControlTrigger* ct = ControlTrigger::Instance();
        GameManager* gm = GameManager::Instance();
        if (!sawStart && cp && cp->_isLive && ct && gm) {
            sawStart = true;
            musicAtStart = ct->timeMusic;
            origin = GameManager::beatOrigin(gm->song);
            delay = GameManager::musicDelay(gm->song.Id_Song);
        }
    };
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    ASSERT_EQ(s.continues, 1) << toText(s);
    expectOnTheBeat(s);

    ASSERT_TRUE(sawStart);
    // The start's music time: the section start, less the wait before the music.
    EXPECT_NEAR(musicAtStart, origin - delay, 1e-4) << GetParam().what;
    ASSERT_EQ(s.rewinds.size(), 1u);
    EXPECT_GE(s.rewinds[0].second, origin) << "the music resumed at the section start or after";
    EXPECT_LT(s.rewinds[0].second, origin + 0.1);
}

INSTANTIATE_TEST_SUITE_P(Songs, ContinueFromTheStart,
                         ::testing::Values(StartCase{0, "0.2 s start delay"}, StartCase{2, "0.1 s start delay"},
                                           StartCase{5, "section play"}),
                         [](const auto& info) { return "Song" + std::to_string(info.param.song); });

struct LossCase {
    const char* name;
    int song;
    int level;
    // Seconds of run after which each life is lost (counted from the life's start).
    std::vector<double> lossAfter;
    bool pastCheckpoint;  // the first loss comes after the first checkpoint
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const StartCase& c, std::ostream* os) { *os << "song " << c.song << " (" << c.what << ")"; }

class ContinueAfterLosses : public Continue, public ::testing::WithParamInterface<LossCase> {};

// Losses placed by the test (the run driver's loss, as a police catch ends a life): before and after
// a checkpoint, and several in one run.
TEST_P(ContinueAfterLosses, LandingsStayOnTheBeat) {
    const LossCase& c = GetParam();
    RunOptions o;
    o.song = c.song;
    o.seed = 1;
    o.autoplay = AutoplayMode::Win;
    o.continueAnswer = ContinueAnswer::Accept;
    o.level = c.level;
    const RunSummary uninterrupted = runHeadless(o);
    ASSERT_EQ(uninterrupted.outcome, RunOutcome::Won) << toText(uninterrupted);
    o.maxContinues = static_cast<int>(c.lossAfter.size());
    std::size_t lives = 0;
    std::int64_t lifeStart = -1;
    float firstCheckpointZ = -1;
    std::vector<float> restartZ;  // where each continued life started
    o.onStep = [&](std::int64_t frame) {
        GameManager* gm = GameManager::Instance();
        ControlPlayer* cp = ControlPlayer::Instance();
        if (!gm || !cp) return;
        // The dropping box and the tipping bridge carry checkpoints of their own.
        if (firstCheckpointZ < 0)
            for (const PlacedPiece& p : gm->placedPieces)
                if (p.idPlatform == kCheckpointPiece || p.idPlatform == kDroppingBoxPiece ||
                    p.idPlatform == kBridgePiece) {
                    firstCheckpointZ = p.z;
                    break;
                }
        if (!cp->_isLive) {
            lifeStart = -1;
            return;
        }
        if (lifeStart < 0) {
            lifeStart = frame;
            if (lives > 0) restartZ.push_back(cp->transform().position().z);
        }
        bool due = lives < c.lossAfter.size() && static_cast<double>(frame - lifeStart) / 60.0 >= c.lossAfter[lives];
        // A loss meant to come after the first checkpoint waits until the runner is past it, whatever
        // the level's pieces put before it.
        if (due && lives == 0 && c.pastCheckpoint && cp->transform().position().z < firstCheckpointZ + 1.f) due = false;
        if (due) {
            ++lives;
            gm->EndGame(false);
        }
    };
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    ASSERT_EQ(s.continues, static_cast<int>(c.lossAfter.size())) << toText(s);
    ASSERT_EQ(restartZ.size(), c.lossAfter.size());
    if (c.pastCheckpoint) {
        ASSERT_GT(firstCheckpointZ, 0) << "the plan has a checkpoint";
        EXPECT_GT(restartZ[0], firstCheckpointZ - 0.5f) << "the first continue restarted at a checkpoint";
    } else {
        EXPECT_NEAR(restartZ[0], 0, 0.05) << "the first continue restarted at the start";
    }
    expectOnTheBeat(s, uninterrupted.beat_sync_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ContinueAfterLosses,
    ::testing::Values(LossCase{"DuringTheStartDelay", 0, 0, {0.1}, false},
                      LossCase{"StartTwice", 0, 0, {6, 8}, false},
                      LossCase{"CheckpointThenAgain", 0, 9, {20, 10}, true},
                      LossCase{"StartThenCheckpoint", 2, 9, {5, 25}, false},
                      LossCase{"SectionCheckpointTwice", 5, 9, {20, 4, 4}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class ContinueRefused : public Continue, public ::testing::WithParamInterface<ContinueAnswer> {};

// Declined or timed out, the offer leads to the results, which rewind the music: the progress they
// and the summary show is the one reached at the loss.
TEST_P(ContinueRefused, ProgressIsTheOneAtTheLoss) {
    RunOptions o;
    o.song = 0;
    o.seed = 1;
    o.autoplay = AutoplayMode::Fail;
    o.continueAnswer = GetParam();
    double atLoss = -1;
    bool wasLive = false;
    o.onStep = [&](std::int64_t) {
        ControlPlayer* cp = ControlPlayer::Instance();
        UIGamePlayController* ui = UIGamePlayController::Instance();
        SoundManager* sm = SoundManager::Instance();
        const bool live = cp && cp->_isLive;
        if (wasLive && !live && ui && sm && sm->music && ui->timeLengtMusic > 0)
            atLoss = sm->music->time() / ui->timeLengtMusic;
        wasLive = live;
    };
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    ASSERT_EQ(s.outcome, RunOutcome::Lost) << toText(s);
    EXPECT_EQ(s.continues, 0);
    ASSERT_GT(atLoss, 0.05) << "the automatic player is lost well into the song";
    // The bar reads the music as the frame began: up to a frame behind (song 0 is 98 s long).
    EXPECT_NEAR(s.progress, atLoss, 1.5 / 60.0 / 98.0);
}

INSTANTIATE_TEST_SUITE_P(Answers, ContinueRefused, ::testing::Values(ContinueAnswer::Decline, ContinueAnswer::Timeout),
                         [](const auto& info) { return info.param == ContinueAnswer::Decline ? "Declined" : "TimedOut"; });

}  // namespace
