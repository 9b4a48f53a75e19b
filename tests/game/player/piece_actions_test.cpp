// The level pieces against the contact handler: every trigger of every piece in the level
// configuration carries the anchors and components its tag's action reads, and each jumping piece,
// run into by the runner, plays its action for the piece's own `timeAnim` and hands the run back at
// the piece's end.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "engine/core/transform.h"
#include "engine/time/clock.h"
#include "game/camera/key_animation.h"
#include "game/core/scr_pool.h"
#include "game/core/tag_define.h"
#include "game/level/get_info_animation.h"
#include "game/level/remote_sync_animation.h"
#include "game/level/set_id_anim.h"
#include "game/level/set_target.h"
#include "game/player/action_times.h"
#include "game/run/run_setup.h"
#include "game/run/run_stats.h"
#include "runner_fixture.h"

namespace {

// What the dispatch reads from a trigger of each tag: anchor children and components.
struct Reads {
    int children = 0;
    bool idAnim = false;       // SetIdAnim with 1..3
    bool targetEnd = false;    // SetTarget.targetEnd
    bool targetStart = false;  // SetTarget.targetStart
    bool targetLon = false;    // SetTarget.targetLon
    bool timeJump = false;     // SetTarget.timeJump > 0
    bool highJump = false;     // SetTarget.highJump > 0
    bool setTarget = false;    // any SetTarget
    bool bounce = false;       // an animator with the state "nay"
};

const std::map<std::string, Reads, std::less<>>& dispatchTable() {
    static const std::map<std::string, Reads, std::less<>> t = {
        {std::string(TagDefine::NhayVuotRao), {.children = 1, .idAnim = true}},
        {std::string(TagDefine::NhayDuTuong), {.children = 1}},
        {std::string(TagDefine::NhayLonNguoi), {.children = 1}},
        {std::string(TagDefine::jumpBuildings), {.children = 2}},
        // Normal mode: run-up end, trampoline, landing, roll-out end, the trampoline's animated object;
        // hand-sync: child 0, SetTarget.targetEnd and highJump.
        {std::string(TagDefine::NhayXuongTrampoline), {.children = 5, .targetEnd = true, .highJump = true}},
        {std::string(TagDefine::NhayLenTuTrampoline), {.targetEnd = true, .targetLon = true, .bounce = true}},
        {std::string(TagDefine::TruotMang), {.targetEnd = true, .targetStart = true, .timeJump = true}},
        {std::string(TagDefine::TruotDai), {.targetEnd = true, .targetStart = true, .timeJump = true}},
        {std::string(TagDefine::DuDay), {.setTarget = true}},
        {std::string(TagDefine::windowjump), {.children = 6}},
        {std::string(TagDefine::chaytrentuong), {.children = 3}},
        {std::string(TagDefine::nhayxa), {.children = 3, .idAnim = true}},
        {std::string(TagDefine::slide), {.children = 1}},
        {std::string(TagDefine::jumpxuongthap), {.children = 2, .highJump = true}},
        {std::string(TagDefine::ducancau), {.children = 2}},
        {std::string(TagDefine::truotvan), {.children = 1}},
        {std::string(TagDefine::roitudo), {.children = 3}},
        {std::string(TagDefine::truottangtoc), {.children = 8}},
    };
    return t;
}

void checkTrigger(const sb::GameObject& t, const Reads& r, const std::string& what) {
    EXPECT_GE(t.transform().childCount(), r.children) << what << ": anchor children";
    if (r.idAnim) {
        const auto* id = t.getComponent<SetIdAnim>();
        ASSERT_TRUE(id) << what << ": SetIdAnim";
        EXPECT_TRUE(id->idAnim >= 1 && id->idAnim <= 3) << what << ": animation id " << id->idAnim;
    }
    const auto* st = t.getComponent<SetTarget>();
    if (r.setTarget || r.targetEnd || r.targetStart || r.targetLon || r.timeJump || r.highJump) {
        ASSERT_TRUE(st) << what << ": SetTarget";
        if (r.targetEnd) {
            EXPECT_TRUE(st->targetEnd) << what << ": targetEnd";
        }
        if (r.targetStart) {
            EXPECT_TRUE(st->targetStart) << what << ": targetStart";
        }
        if (r.targetLon) {
            EXPECT_TRUE(st->targetLon) << what << ": targetLon";
        }
        if (r.timeJump) {
            EXPECT_GT(st->timeJump, 0) << what << ": timeJump";
        }
        if (r.highJump) {
            EXPECT_GT(st->highJump, 0) << what << ": highJump";
        }
    }
    if (r.bounce) {
        const auto* a = t.getComponent<sb::Animator>();
        ASSERT_TRUE(a) << what << ": animator";
        EXPECT_TRUE(a->hasState(0, "nay")) << what << ": state \"nay\"";
    }
    if (t.compareTag(TagDefine::NhayXuongTrampoline) && t.transform().childCount() > 4) {
        const auto* a = t.transform().child(4).gameObject().getComponent<sb::Animator>();
        EXPECT_TRUE(a && a->hasState(0, "nay")) << what << ": child 4 is the trampoline that bounces";
    }
}

int checkTriggers(const sb::Transform& t, const std::string& what) {
    int found = 0;
    const auto& table = dispatchTable();
    if (auto it = table.find(t.gameObject().tag); it != table.end()) {
        checkTrigger(t.gameObject(), it->second, what + " '" + t.gameObject().name + "' (" + it->first + ")");
        ++found;
    }
    for (int i = 0; i < t.childCount(); ++i) found += checkTriggers(t.child(i), what);
    return found;
}

struct Pieces : ::testing::Test, RunnerFixture {
    RemoteSyncAnimation* registry = nullptr;
    sb::log::Capture log;

    Pieces() {
        registerRunComponents();
        SCR_Pool::Flush();
        registry = sb::world()
                       .instantiate(sb::Assets::prefab("prefabs/level_config.json"))
                       .getComponent<RemoteSyncAnimation>();
        runstats::reset();
    }
    ~Pieces() override { SCR_Pool::Flush(); }

    const sb::GameObject* templ(int id) const {
        if (!registry || id >= static_cast<int>(registry->ListAnim.size())) return nullptr;
        return registry->ListAnim[static_cast<std::size_t>(id)].get();
    }
};

TEST_F(Pieces, EveryTriggerCarriesWhatItsActionReads) {
    ASSERT_TRUE(registry);
    int triggers = 0;
    for (std::size_t id = 0; id < registry->ListAnim.size(); ++id) {
        const sb::GameObject* piece = registry->ListAnim[id].get();
        if (!piece) continue;
        const auto* info = RemoteSyncAnimation::infoOf(piece);
        ASSERT_TRUE(info) << "piece " << id;
        EXPECT_LE(info->timeBeat, info->timeAnim + 1e-4f) << "piece " << id;
        triggers += checkTriggers(piece->transform(), "piece " + std::to_string(id));
    }
    EXPECT_GT(triggers, 10);
}

// The timing of each piece is the duration of its action.
TEST_F(Pieces, TimingsAreTheActionsDurations) {
    using namespace action_time;
    struct Timing {
        int id;
        float anim, beat;
    } table[] = {
        {4, hurdle(1), hurdle(1)},
        {5, hurdle(2), hurdle(2)},
        {6, hurdle(3), hurdle(3)},
        {7, longJump(1), kLongJumpRunUp + kLongJump[0]},
        {8, longJump(2), kLongJumpRunUp + kLongJump[1]},
        {9, longJump(3), kLongJumpRunUp + kLongJump[2]},
        {14, kWallClimbClip, kWallClimbClip},
        {15, trampoline(), trampoline() - kRollOut},
        {28, windowJump(), windowJump()},
        {29, windowJump(), windowJump()},
        {30, windowJump(), windowJump()},
        {10, kSlide, kSlide},
        {21, narrowSlide(1.5f), kNarrowSlideIn},  // the slide starts on the beat; its beats get stars
        {22, longSlide(2.0f), kLongSlideIn},
        {23, wallRun(), kWallRunOn},
        // The board chain, played on the board.
        {31, 0.6f, 0},
        {32, kJumpBoard, kJumpBoard},
        {33, kSlide, kSlide},
        {34, kLongJumpBoard, kLongJumpBoard},
        {35, kJumpBoard, kJumpBoard},
        {11, kSlide, kSlide},
        {12, kLongJumpBoard, kLongJumpBoard},
        {13, ramp(false), kRampPath + kRampJump},
        // Poles, the free fall, the crane swing and the rope (its hook rides 2 s).
        {16, movingPoles(), movingPoles()},
        {17, tiltedPoles(), tiltedPoles()},
        {18, freeFall(), freeFall() - kFallRoll},
        {36, craneSwing(), craneSwing()},
        {24, rope(2.f, false), rope(2.f, false)},
    };
    for (const auto& t : table) {
        const sb::GameObject* piece = templ(t.id);
        ASSERT_TRUE(piece) << "piece " << t.id;
        const auto* info = RemoteSyncAnimation::infoOf(piece);
        EXPECT_NEAR(info->timeAnim, t.anim, 1e-4f) << "piece " << t.id;
        EXPECT_NEAR(info->timeBeat, t.beat, 1e-4f) << "piece " << t.id;
    }
    // The clips that hand the run back do so when the actions end.
    auto length = [&](std::string_view state) {
        for (const auto& s : anim->controller->layers()[0].states)
            if (s.name == state) return s.length;
        return -1.f;
    };
    EXPECT_NEAR(length("LayDaLeoTuong"), kWallClimbClip, 1e-4f);
    for (int v = 1; v <= 3; ++v) EXPECT_NEAR(length("VuotRao" + std::to_string(v)), hurdle(v), 1e-4f);
    EXPECT_NEAR(length("TuTrampolineNhaylen"), kTrampolineUp + kRollOut, 1e-4f);
}

// The runner runs into the piece: the action plays, the run stops at the contact and goes on at the
// piece's end `timeAnim` later (within a frame), with the action counted under its operation name.
struct Play {
    int id;
    const char* operation;
    float early = 0;  // seconds before the end the run goes on, running the rest of the piece
};

class PieceRuns : public Pieces, public ::testing::WithParamInterface<Play> {};

TEST_P(PieceRuns, ActionEndsAtThePieceEndOnTime) {
    const Play& p = GetParam();
    const sb::GameObject* t = templ(p.id);
    ASSERT_TRUE(t);
    // The climb's clip events need the model's key-animation relay and its reference point.
    sb::world().create("Skin", &model->transform());
    auto& rig = sb::world().create("Rig", &model->transform());
    sb::world().create("Hips", &rig.transform()).transform().setLocalPosition({0, 0.15f, 0});
    model->addComponent<KeyAnimation>();
    anim->play("Run");

    const float start = 0.3f;
    sb::GameObject& piece = sb::world().instantiate(*t);
    piece.setActive(true);
    piece.transform().setPosition({0, 0, start});
    const auto* info = RemoteSyncAnimation::infoOf(&piece);
    const sb::Vec3 end = piece.transform().child(0).position();
    live();
    std::optional<double> crossed, resumed;
    double last = sb::world().clock().time();
    float lastZ = root->transform().position().z;
    for (int f = 0; f < 600 && !resumed; ++f) {
        step();
        const double now = sb::world().clock().time();
        const float z = root->transform().position().z;
        if (!crossed && z >= start) crossed = last + (now - last) * (start - lastZ) / (z - lastZ);
        if (crossed && !player->isRun) resumed.reset();
        if (crossed && player->isRun && f > 0 && now - *crossed > 0.2) resumed = now;
        last = now;
        lastZ = z;
    }
    ASSERT_TRUE(crossed && resumed) << p.operation;
    EXPECT_NEAR(*resumed - *crossed, info->timeAnim - p.early, 1.5 / 60) << p.operation << ": the run goes on as the action ends";
    EXPECT_NEAR(root->transform().position().z, end.z - p.early, 0.03f) << p.operation << ": at the piece's end";
    EXPECT_NEAR(root->transform().position().y, end.y, 0.01f) << p.operation;
    EXPECT_EQ(runstats::actions().count(p.operation), 1u) << p.operation;
    EXPECT_FALSE(log.containsAt(sb::log::Level::Error, "")) << p.operation;
}

INSTANTIATE_TEST_SUITE_P(Jumps, PieceRuns,
                         ::testing::Values(Play{4, "AnimVuotRao"}, Play{5, "AnimVuotRao"}, Play{6, "AnimVuotRao"},
                                           Play{7, "NhayXa"}, Play{8, "NhayXa"}, Play{9, "NhayXa"},
                                           Play{14, "WallClimb", action_time::kWallClimbClip - action_time::kWallClimbResume}, Play{15, "NhayTrampoline"},
                                           Play{28, "WindowJump"}, Play{10, "Slide"}, Play{21, "ActionTruotMang"},
                                           Play{22, "ActionTruotDai"}, Play{23, "ChayTrenTuong"}),
                         [](const auto& info) { return std::string(info.param.operation) + std::to_string(info.param.id); });

// ---- hand-sync variants and level data outside 1..3 ----

struct HandSync : ::testing::Test, RunnerFixture {
    HandSync() : RunnerFixture(true) {}
};

TEST_F(HandSync, HurdlesAndLongJumpsCycleOneTwoThree) {
    live();
    std::vector<int> hurdles, jumps;
    for (int i = 0; i < 4; ++i) {
        auto& h = triggerObject(std::string(TagDefine::NhayVuotRao), {{0, 0, 0.8f}});
        trigger->dispatch(h);
        hurdles.push_back(anim->getInteger("vuotrao"));
        step(70);
        EXPECT_EQ(anim->getInteger("vuotrao"), 0);
        EXPECT_FALSE(player->_lockMove) << "a hurdle frees steering at its end";
    }
    for (int i = 0; i < 4; ++i) {
        // The third jump is made on the board: it still uses up a variant.
        trigger->isTruotvan = i == 2;
        auto& j = triggerObject(std::string(TagDefine::nhayxa), {{0, 0, 0.5f}, {0, 0, 1.2f}, {0, 0, 1.7f}});
        trigger->dispatch(j);
        jumps.push_back(trigger->isTruotvan ? -anim->getInteger("truotvan") : anim->getInteger("nhayxa"));
        step(130);
    }
    EXPECT_EQ(hurdles, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(jumps, (std::vector<int>{1, 2, -1, 1})) << "the board jump took variant 3";
    EXPECT_EQ(trigger->idNhayXa, 2);
}

TEST_F(HandSync, HurdleClipHandsTheRunBack) {
    live();
    auto& h = triggerObject(std::string(TagDefine::NhayVuotRao), {{0, 0, 1.0f}});
    model->addComponent<KeyAnimation>();
    anim->play("Run");
    trigger->idVuotRao = 2;
    trigger->dispatch(h);
    step(30);
    EXPECT_FALSE(player->isRun);
    step(35);
    EXPECT_TRUE(player->isRun) << "the hurdle clip's last frame resumes running";
}

struct BadIds : ::testing::Test, RunnerFixture {};

TEST_F(BadIds, AnUnknownAnimationIdPlaysTheFirstVariantAndTheRunGoesOn) {
    sb::log::Capture log;
    live();
    auto& h = triggerObject(std::string(TagDefine::NhayVuotRao), {{0, 0, 0.8f}});
    h.addComponent<SetIdAnim>().idAnim = 7;
    trigger->dispatch(h);
    EXPECT_EQ(anim->getInteger("vuotrao"), 1);
    step(50);
    EXPECT_TRUE(player->isRun);
    EXPECT_NEAR(root->transform().position().z, 0.8f + 2 * kStep, 0.05f);
    EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "animation id 7"));
}

}  // namespace

// ---- the hand-sync pieces of the hand-built maps ----

struct HandSyncPieces : Pieces {
    HandSyncPieces() { Util::checkEnableSync = true; }
};

TEST_F(HandSyncPieces, TriggersCarryWhatTheirActionsRead) {
    for (const auto& [path, triggers] : {std::pair{"prefabs/level/trampoline_sync.json", 2},
                                         std::pair{"prefabs/pieces/rope_slide_sync.json", 1}}) {
        sb::GameObject& piece = sb::world().instantiate(sb::Assets::prefab(path));
        EXPECT_EQ(checkTriggers(piece.transform(), path), triggers) << path;
    }
}

// The runner meets the trampoline's trigger as it sinks onto the bed, before the drop lands. The throw
// once took the drop's move over: the drop's end never came, the action stayed under way, the up-throw
// clip's ContinueMove was refused and the runner stood still until the standstill guard.
TEST_F(HandSyncPieces, TrampolinePairThrowsOnFromTheDropAndTheRunGoesOnAtItsEnd) {
    model->addComponent<KeyAnimation>();
    anim->play("Run");
    const float start = 0.3f;
    sb::GameObject& piece = sb::world().instantiate(sb::Assets::prefab("prefabs/level/trampoline_sync.json"));
    piece.transform().setPosition({0, 0, start});
    const auto* info = piece.getComponent<GetInfoAnimation>();
    ASSERT_TRUE(info);
    const sb::Vec3 end = piece.transform().child(0).position();
    const sb::Transform* landing = piece.transform().find("Trigger/Landing");
    ASSERT_TRUE(landing);
    player->speed = player->_speed_sync_tay;
    live();
    std::optional<double> crossed, resumed;
    double last = sb::world().clock().time();
    float lastZ = root->transform().position().z;
    for (int f = 0; f < 600 && !resumed; ++f) {
        step();
        const double now = sb::world().clock().time();
        const float z = root->transform().position().z;
        if (!crossed && z >= start) crossed = last + (now - last) * (start - lastZ) / (z - lastZ);
        if (crossed && player->isRun && now - *crossed > 0.2) resumed = now;
        last = now;
        lastZ = z;
    }
    ASSERT_TRUE(crossed && resumed) << "the runner stands on the far roof";
    EXPECT_NEAR(*resumed - *crossed, info->timeAnim, 1.5 / 60) << "the run goes on as the roll-out ends";
    EXPECT_NEAR(root->transform().position().z, end.z, 0.03f);
    EXPECT_EQ(runstats::actions().count("NhayXuongTrampoline"), 1u);
    EXPECT_EQ(runstats::actions().count("NhayLenTuTrampoline"), 1u);
    // The checkpoint is where the throw lands, saved as it lands.
    EXPECT_NEAR(trigger->posSave.z, landing->position().z, 1e-4f);
    step(150);
    EXPECT_FALSE(log.contains("stood still"));
    EXPECT_TRUE(player->isRun);
}
