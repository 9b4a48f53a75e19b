// Whole runs over the pieces with moving, falling and breaking props: each one won by the automatic
// player with its action or prop counted and its landings on the beat; a fall off the tilted poles; a
// continue after a crash into the dropping box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/world.h"
#include "game/core/tag_define.h"
#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"
#include "game/level/game_manager.h"
#include "engine/physics/rigidbody.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/run/headless_run.h"
#include "game/player/trigger_continue.h"
#include "game/props/object_drop.h"

namespace {

struct PieceCase {
    int piece;
    const char* counted;  // an action or prop the piece must have run
    const char* other;    // or this one (the bridge has two variants)
};

const PieceCase kPieces[] = {
    {16, "CotDiChuyenAuto", nullptr}, {17, "NhayNghieng", nullptr}, {18, "RoiTuDo", nullptr},
    {37, "CauGay", "CauNgaXuong"},   {38, "ObjectDrop", nullptr},  {43, "CanCauRoi", nullptr},
    {27, "CanCauDi", "ControlCanCau"}, {36, "DuCanCau", nullptr},      {26, "NhayDu", nullptr},
    {24, "Duday", "delayDuDay"},
    // The jump and slide families too: a change elsewhere (a child added to the runner) once put the
    // board chain half a second off the beat with every other test passing.
    {4, "AnimVuotRao", nullptr},     {7, "NhayXa", nullptr},       {14, "WallClimb", nullptr},
    {15, "NhayTrampoline", nullptr}, {28, "WindowJump", nullptr},  {10, "Slide", nullptr},
    {21, "ActionTruotMang", nullptr}, {22, "ActionTruotDai", nullptr}, {23, "ChayTrenTuong", nullptr},
    {31, "ActionTruotVan", "TruotVanJump"},
};

int ran(const RunSummary& s, const char* name) {
    if (!name) return 0;
    auto it = s.actions.find(name);
    return it == s.actions.end() ? 0 : it->second;
}

int placed(const RunSummary& s, int id) {
    for (const auto& [piece, count] : s.pieces)
        if (piece == id) return count;
    return 0;
}

bool fullSweep() { return std::getenv("SKYBEAT_FULL_SWEEP") != nullptr; }

class PropPieces : public ::testing::TestWithParam<PieceCase> {
protected:
    sb::ScopedPreferences prefs;
};

// One song and seed by default; songs 1, 5 and 9 with seeds 1 to 3 with SKYBEAT_FULL_SWEEP set.
TEST_P(PropPieces, AutoplayWinsOnTheBeat) {
    const PieceCase& c = GetParam();
    std::vector<std::pair<int, int>> runs = {{1, 1}};
    if (fullSweep()) {
        runs.clear();
        for (int song : {1, 5, 9})
            for (int seed : {1, 2, 3}) runs.emplace_back(song, seed);
    }
    for (auto [song, seed] : runs) {
        sb::ScopedPreferences fresh;
        RunOptions o;
        o.song = song;
        o.seed = static_cast<std::uint64_t>(seed);
        o.piece = c.piece;
        const RunSummary s = runHeadless(o);
        SCOPED_TRACE("piece " + std::to_string(c.piece) + " song " + std::to_string(song) + " seed " +
                     std::to_string(seed));
        ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
        EXPECT_GT(placed(s, c.piece), 0);
        EXPECT_GT(ran(s, c.counted) + ran(s, c.other), 0) << toText(s);
        EXPECT_GT(s.beat_sync_ms.count, 0);
        EXPECT_LE(s.beat_sync_ms.max, 16.7) << toText(s);
        EXPECT_EQ(s.beat_sync_ms.off_beat, 0) << toText(s);
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, PropPieces, ::testing::ValuesIn(kPieces),
                         [](const auto& info) { return "Piece" + std::to_string(info.param.piece); });

// Steering hard to the left misses the first tilted pole: the runner falls and the loss names the
// poles.
TEST(PropRuns, SteeringHardLeftFallsOffTheTiltedPoles) {
    sb::ScopedPreferences prefs;
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.piece = 17;
    o.inputFile = std::string(SKYBEAT_SOURCE_DIR) + "/tests/runs/data/steer_hard_left.input";
    o.continueAnswer = ContinueAnswer::Decline;
    const RunSummary s = runHeadless(o);
    EXPECT_EQ(s.outcome, RunOutcome::Lost) << toText(s);
    EXPECT_EQ(s.cause, RunCause::Fall);
    EXPECT_EQ(s.obstacle, "NhayNghieng");
    EXPECT_EQ(ran(s, "NhayNghieng"), 1) << "the first tilted poles end the run";
    bool named = false;
    for (const auto& e : s.events) {
        if (e.name != "song_fail") continue;
        for (const auto& p : e.params)
            if (p.name == "obstacle") named = std::get<std::string>(p.value) == "NhayNghieng";
    }
    EXPECT_TRUE(named) << "the song_fail event names the obstacle";
}

// A crash into a dropped box, a continue: the checkpoint of the box's platform sends the box home, it
// drops again as the runner comes, and the rest of the run stays on the beat.
TEST(PropRuns, ContinueAfterTheDroppingBoxResetsIt) {
    sb::ScopedPreferences prefs;
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.piece = 38;
    o.autoplay = AutoplayMode::Fail;
    o.continueAnswer = ContinueAnswer::Accept;
    bool wasLive = false, resumed = false, boxHome = false;
    o.onStep = [&](std::int64_t) {
        ControlPlayer* player = ControlPlayer::Instance();
        const bool live = player && player->_isLive && player->isRun;
        if (live && !wasLive && !resumed && GameManager::Instance() && GameManager::Instance()->platform) {
            auto* checkpoint = GameManager::Instance()->platform->getComponent<TriggerContinue>();
            if (checkpoint && checkpoint->Hoproi) {
                resumed = true;
                auto* drop = checkpoint->Hoproi->getComponent<ObjectDrop>();
                boxHome = drop && drop->obTarget && drop->posObject &&
                          glm::distance(drop->obTarget->transform().position(), drop->posObject->position()) < 0.05f;
            }
        }
        wasLive = live;
    };
    const RunSummary s = runHeadless(o);
    ASSERT_EQ(s.continues, 1) << toText(s);
    EXPECT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_TRUE(resumed) << "the run went on from the box's checkpoint";
    EXPECT_TRUE(boxHome) << "the box was back above the roof";
    EXPECT_EQ(ran(s, "ObjectDrop"), placed(s, 38) + 1) << "the box dropped again";
    EXPECT_LE(s.beat_sync_ms.max, 16.7) << toText(s);
}

// In normal mode the runner stays kinematic after each crane swing: under gravity it would drop
// through the level at the next landing.
TEST(PropRuns, CraneSwingLeavesTheRunnerKinematicInNormalMode) {
    sb::ScopedPreferences prefs;
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.piece = 36;
    int liveFramesUnderGravity = 0;
    o.onStep = [&](std::int64_t) {
        ControlTrigger* ct = ControlTrigger::Instance();
        ControlPlayer* player = ControlPlayer::Instance();
        if (ct && ct->rigi && player && player->_isLive && !ct->rigi->isKinematic) ++liveFramesUnderGravity;
    };
    const RunSummary s = runHeadless(o);
    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_GT(ran(s, "DuCanCau"), 1);
    EXPECT_EQ(liveFramesUnderGravity, 0);
}

// An upgraded parachute glides longer and its platform is as much longer: with the parachute item at
// level 2 and another item at another level, the landings after every glide stay on the beat.
TEST(PropRuns, UpgradedParachuteLandsOnTheBeat) {
    sb::ScopedPreferences prefs;
    PlayerPrefsController::setItemUpgrade(ControlTrigger::kParachuteItem);
    PlayerPrefsController::setItemUpgrade(ControlTrigger::kParachuteItem);
    PlayerPrefsController::setItemUpgrade(3);
    EXPECT_FLOAT_EQ(ControlTrigger::parachuteGlide(), 5.f);
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.piece = 26;
    const RunSummary s = runHeadless(o);
    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_GT(ran(s, "NhayDu"), 0);
    EXPECT_EQ(s.beat_sync_ms.off_beat, 0) << toText(s);
    EXPECT_LE(s.beat_sync_ms.max, 16.7) << toText(s);
}

// A crash while hanging from the rope, a continue: the runner comes back at the checkpoint, off the
// handle, and the run goes on from the checkpoint's music time without being carried back to the rope.
TEST(PropRuns, ContinueFromTheRopeLeavesIt) {
    sb::ScopedPreferences prefs;
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.piece = 24;
    o.continueAnswer = ContinueAnswer::Accept;
    bool crashed = false, checked = false, offTheRope = false;
    int hung = 0;
    float resumedZ = 0, laterZ = 0;
    std::int64_t resumedAt = -1;
    o.onStep = [&](std::int64_t frame) {
        ControlTrigger* ct = ControlTrigger::Instance();
        ControlPlayer* player = ControlPlayer::Instance();
        if (!ct || !player) return;
        if (!crashed && player->duDay && ++hung == 30) {
            crashed = true;
            auto& wall = sb::world().create("RopeWall");
            auto& hit = sb::world().create("Hit", &wall.transform());
            hit.tag = std::string(TagDefine::Die);
            ct->dispatch(hit);
        }
        if (crashed && !checked && player->_isLive && player->isRun) {
            checked = true;
            resumedAt = frame;
            offTheRope = ct->transform().parent() == nullptr && !player->duDay;
            resumedZ = ct->transform().position().z;
        }
        if (resumedAt >= 0 && frame == resumedAt + 60) laterZ = ct->transform().position().z;
    };
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(crashed);
    ASSERT_EQ(s.continues, 1) << toText(s);
    EXPECT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_TRUE(offTheRope) << "the runner let go of the handle";
    ASSERT_EQ(s.rewinds.size(), 1u);
    EXPECT_LT(s.rewinds[0].second, s.rewinds[0].first) << "back to the checkpoint's music time";
    EXPECT_GT(laterZ, resumedZ + 0.5f) << "it runs on, not pulled back to the rope";
}

}  // namespace
