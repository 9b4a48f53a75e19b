/*
 * Drives the runner's contact handler and checks what each trigger tag makes the runner do. The
 * usual test builds a tagged trigger with its anchors, passes it to trigger->dispatch and steps
 * the world frame by frame, then reads the run flag, the root's position, the animator's
 * parameters and the captured log. live() comes first wherever an action needs a run in progress;
 * tests that leave it out check what is refused, or still works, outside a run. A few put
 * colliders on the track instead and let the physics step raise the contacts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/core/scr_pool.h"
#include "game/camera/key_animation.h"
#include "game/core/tag_define.h"
#include "game/level/set_target.h"
#include "game/run/run_stats.h"
#include "runner_fixture.h"

namespace {

class Dispatch : public ::testing::Test, public RunnerFixture {
protected:
    // Constructed after the RunnerFixture base, so the fixture's own constructor has finished
    // before this capture exists.
    sb::log::Capture log;
};

// Without live() there is no run in progress, so these tags must be refused with no trace: the run
// flag stays, the root does not move and the jump parameter stays 0.
TEST_F(Dispatch, ActionTagsStartNothingWhileNotLive) {
    for (auto tag : {TagDefine::NhayLonNguoi, TagDefine::jumpBuildings, TagDefine::jumpxuongthap,
                     TagDefine::nhayxa, TagDefine::slide, TagDefine::windowjump}) {
        // Six anchors satisfy the tag here that reads the most, windowjump, so a refusal cannot be
        // put down to a missing anchor.
        auto& t = triggerObject(std::string(tag), {{0, 0.2f, 0.7f}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 0, 5}});
        // Raised by hand for each tag, because an action that did start would stop the run and
        // show up as false.
        player->isRun = true;
        trigger->dispatch(t);
        EXPECT_TRUE(player->isRun) << tag;
    }
    step(60);
    EXPECT_FLOAT_EQ(root->transform().position().z, 0.f);
    EXPECT_EQ(anim->getInteger("jump"), 0);
    EXPECT_FALSE(log.containsAt(sb::log::Level::Error, "is not implemented yet"));
}

// Each action tag reaches its own operation (counted under the operation's name), and none is a stub.
TEST_F(Dispatch, ActionTagsReachTheirOperations) {
    const std::pair<std::string_view, const char*> routes[] = {
        {TagDefine::NhayLonNguoi, "Jump"},       {TagDefine::jumpBuildings, "JumpBuildings"},
        {TagDefine::jumpxuongthap, "JumpXuongThap"}, {TagDefine::NhayVuotRao, "AnimVuotRao"},
        {TagDefine::nhayxa, "NhayXa"},           {TagDefine::NhayDuTuong, "WallClimb"},
        {TagDefine::windowjump, "WindowJump"},   {TagDefine::slide, "Slide"},
        {TagDefine::ducancau, "DuCanCau"},
    };
    for (const auto& [tag, operation] : routes) {
        // The counters are cleared for each tag, so the count of 1 comes from this dispatch and
        // not from an earlier route.
        runstats::reset();
        live();
        auto& t = triggerObject(std::string(tag), {{0, 0.2f, 0.7f}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 0, 5}});
        trigger->dispatch(t);
        EXPECT_EQ(runstats::actions().count(operation), 1u) << tag << " -> " << operation;
        // Four seconds at 60 steps per second give the action time to play out before the same
        // runner gets the next tag.
        step(240);
    }
    EXPECT_FALSE(log.containsAt(sb::log::Level::Error, "is not implemented yet"));
}

// Counts instead of just searching, so a test can tell a single report from one repeated every
// frame, and can require that there was none.
int errors(const sb::log::Capture& log) {
    return static_cast<int>(std::count_if(log.lines().begin(), log.lines().end(),
                                          [](const auto& l) { return l.level == sb::log::Level::Error; }));
}

// A piece that lacks an anchor its action needs: one error, and the runner runs on from where it is.
TEST_F(Dispatch, AnActionThatCannotRunLetsTheRunnerRunOn) {
    // Each case is one anchor short: the building jump and the jump down read two and get one, the
    // plain jump reads one and gets none.
    struct Case {
        std::string_view tag;
        std::vector<sb::Vec3> anchors;
    } cases[] = {
        {TagDefine::jumpBuildings, {{0, 0, 1.12f}}},
        {TagDefine::NhayLonNguoi, {}},
        {TagDefine::jumpxuongthap, {{0, 0, 1.27f}}},
    };
    for (const auto& c : cases) {
        live();
        // Cleared in each round, after live(), so the count of exactly one error covers this case
        // alone.
        log.clear();
        auto& t = triggerObject(std::string(c.tag), c.anchors);
        // The jump down also reads a SetTarget. Adding it leaves the second anchor as the thing
        // that is missing.
        if (c.tag == TagDefine::jumpxuongthap) t.addComponent<SetTarget>();
        trigger->dispatch(t);
        EXPECT_TRUE(player->isRun) << c.tag;
        EXPECT_EQ(errors(log), 1) << c.tag;
        EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "cannot run")) << c.tag;
        // Taken after the refused dispatch: 30 steps of 1/60 s at 1 unit per second must add 0.5,
        // which shows that the runner really moves and does not merely have its flag set.
        const float z = root->transform().position().z;
        step(30);
        EXPECT_NEAR(root->transform().position().z, z + 0.5f, 1e-3f) << c.tag << ": running";
    }
}

// The last guard: whatever left a live runner standing with nothing moving it, it runs on after 2 s.
TEST_F(Dispatch, AStandingRunnerRunsOnAfterTwoSeconds) {
    live();
    step();
    player->StopMove();
    // The two step counts bracket the 2 s limit: 118 steps are 1.97 s, still too early for the
    // guard, and three more make 121 steps, or 2.02 s.
    step(118);
    EXPECT_FALSE(player->isRun);
    EXPECT_EQ(errors(log), 0);
    step(3);
    EXPECT_TRUE(player->isRun);
    EXPECT_EQ(errors(log), 1);
    EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "stood still"));
}

// A jump down reached while the roll-out of a building jump still runs: the roll-out is taken over,
// the animator still goes through the jump-down state and its landing event resumes the run on time.
TEST_F(Dispatch, AJumpDownDuringARollOutLandsAndRunsOn) {
    struct Piece {
        std::string tag;
        float at;
        std::vector<sb::Vec3> anchors;
    };
    // Anchors are relative to their trigger. The building jump from 0.5 lands at 0.5 + 1.12 = 1.62
    // and its roll-out ends at 0.5 + 1.62 = 2.12, so the second trigger at 1.75 is met inside the
    // roll-out. The jump down then ends at 1.75 + 1.77 = 3.52. Moving either trigger outside that
    // window would make the test check something else.
    const std::vector<Piece> pieces = {{std::string(TagDefine::jumpBuildings), 0.5f, {{0, 0, 1.12f}, {0, 0, 1.62f}}},
                                       {std::string(TagDefine::jumpxuongthap), 1.75f, {{0, -0.3f, 1.27f}, {0, -0.3f, 1.77f}}}};
    for (const auto& p : pieces) {
        auto& t = triggerObject(p.tag, p.anchors, {0, 0, p.at});
        auto& c = t.addComponent<sb::BoxCollider>();
        c.isTrigger = true;
        c.size = {0.8f, 0.3f, 0.04f};
        // Half the depth of 0.04 puts the near face exactly at the piece's own z, and half the
        // height puts the bottom at the runner's ground level.
        c.center = {0, 0.15f, 0.02f};
        if (p.tag == TagDefine::jumpxuongthap) t.addComponent<SetTarget>().highJump = 0.3f;
    }
    model->addComponent<KeyAnimation>();  // the receiver of the clips' events
    live();
    trigger->StartGame();  // the Run state
    bool jumpedDown = false;
    double stoppedAt = -1, resumedAt = -1;
    int jumps = 0;
    bool wasRun = true;
    for (int f = 0; f < 8 * 60; ++f) {
        step();
        jumpedDown = jumpedDown || anim->currentState().isName("JumpXuongThap");
        // Only changes of the flag are recorded. The first stop marks the start of the building
        // jump and the last resume marks the end of the jump down, so a stretch of running in
        // between would raise the number of stops to 2.
        if (wasRun && !player->isRun) {
            ++jumps;
            if (jumps == 1) stoppedAt = sb::world().clock().time();
        }
        if (!wasRun && player->isRun) resumedAt = sb::world().clock().time();
        wasRun = player->isRun;
    }
    EXPECT_EQ(jumps, 1) << "the jump down follows the roll-out without running between";
    EXPECT_TRUE(jumpedDown);
    EXPECT_TRUE(player->isRun);
    EXPECT_EQ(errors(log), 0) << "the landing event, not the guard, resumed the run";
    ASSERT_GT(resumedAt, 0);
    // Both actions played in full would take 1.62 + 1.77 = 3.39 s. Cut at the second trigger, the
    // building jump covers only 1.75 - 0.5 = 1.25, which leaves about 3.02 s.
    EXPECT_LT(resumedAt - stoppedAt, 1.62 + 1.77) << "the jump down cut the roll-out short";
    // From the jump down's landing (z 3.52) the runner has run on since.
    EXPECT_GT(root->transform().position().z, 3.52 + 0.95 * (sb::world().clock().time() - resumedAt));
}

// The jump lasts its 0.7 s from the moment the runner reached the trigger, here one step ago.
TEST_F(Dispatch, PlainJumpTakesPointSevenSecondsWithALowArc) {
    live();
    step();
    // Moves back by the one step just run, so the trigger lies where the runner was a frame ago
    // and the jump is timed from there.
    const float z0 = root->transform().position().z - player->speed * static_cast<float>(kStep);
    auto& t = triggerObject(std::string(TagDefine::NhayLonNguoi), {{0, 0.1f, 0.7f}}, {0, 0, z0});
    trigger->dispatch(t);
    EXPECT_FALSE(player->isRun);
    float peak = 0;
    // 0.7 s is 42 frames. One of them had already passed when the trigger was dispatched, so the
    // landing falls on step 41 and must not come before it.
    for (int f = 1; f <= 41; ++f) {
        step();
        peak = std::max(peak, root->transform().position().y);
        if (f < 41) {
            ASSERT_LT(root->transform().position().z, z0 + 0.7f - 1e-4f) << "frame " << f;
        }
    }
    EXPECT_NEAR(root->transform().position().z, z0 + 0.7f, 1e-4f);
    EXPECT_NEAR(root->transform().position().y, 0.1f, 1e-4f);
    EXPECT_GT(peak, 0.2f);
    // The landing anchor is 0.1 high and the arc may add 0.2 to that, so the peak has to stay
    // between 0.2 and 0.3.
    EXPECT_LT(peak, 0.1f + 0.2f + 1e-3f);
    EXPECT_TRUE(player->isRun) << "the landing resumes the run";
    EXPECT_EQ(anim->getInteger("jump"), 0);
}

TEST_F(Dispatch, AJumpIsNotRestartedByItsOwnTriggerAgain) {
    live();
    auto& t = triggerObject(std::string(TagDefine::NhayLonNguoi), {{0, 0, 0.7f}});
    trigger->dispatch(t);
    step(10);
    float z = root->transform().position().z;
    trigger->dispatch(t);  // the contact flickered
    step();
    EXPECT_GT(root->transform().position().z, z) << "the jump goes on";
    // The total is now 10 + 1 + 40 = 51 steps. The jump takes 41 of them, which leaves 10 for
    // running. A restart at step 10 would have landed only at step 51 and left no running frames.
    step(40);
    EXPECT_TRUE(player->isRun);
    EXPECT_NEAR(root->transform().position().z, 0.7f + 10.f / 60.f, 1e-3f) << "landed on time, ran 10 frames";
}

TEST_F(Dispatch, PlainJumpOnTheSkateboardTakesLongerWithAHigherArc) {
    live();
    trigger->isTruotvan = true;
    auto& t = triggerObject(std::string(TagDefine::NhayLonNguoi), {{0, 0, 1.3f}});
    trigger->dispatch(t);
    EXPECT_EQ(anim->getInteger("truotvan"), 3);
    float peak = 0;
    // Runs 76 steps, one short of the landing; the single step after the loop is the 77th and
    // brings the runner down.
    for (int f = 1; f < 77; ++f) {
        step();
        peak = std::max(peak, root->transform().position().y);
    }
    EXPECT_FALSE(player->isRun) << "1.3 s is 78 frames, the first one before the contact was seen";
    EXPECT_NEAR(peak, 0.7f, 0.01f);
    step();
    EXPECT_NEAR(root->transform().position().z, 1.3f, 1e-4f);
    EXPECT_TRUE(player->isRun);
    EXPECT_EQ(anim->getInteger("truotvan"), 0);
}

TEST_F(Dispatch, DieWhileNotLiveFallsOverWithoutEndingTheRun) {
    // The template is supplied so that a missing one cannot be the reason why no police object
    // appears.
    trigger->objCopRunDie = &sb::world().create("CopTemplate");
    auto& t = triggerObject(std::string(TagDefine::Die));
    trigger->dispatch(t);
    EXPECT_FALSE(trigger->objCopRun) << "no police run-in after the run ended";
    EXPECT_FALSE(log.contains("GameManager.EndGame"));
    step();
    EXPECT_TRUE(anim->currentState().isName("Nga"));
}

TEST_F(Dispatch, DieWhileLiveStartsThePoliceRunIn) {
    live();
    auto& cop = sb::world().create("CopTemplate");
    // The template itself starts inactive; what the test looks for is objCopRun, which the
    // dispatch has to fill in.
    cop.setActive(false);
    trigger->objCopRunDie = &cop;
    auto& t = triggerObject(std::string(TagDefine::Die));
    trigger->dispatch(t);
    ASSERT_TRUE(trigger->objCopRun);
    EXPECT_FALSE(player->isRun);
    EXPECT_TRUE(log.contains("GameManager.EndGame")) << "handed to the run flow";
}

TEST_F(Dispatch, DieOnTheSkateboardCostsOnlyTheBoard) {
    live();
    Util::checkEnableSync = true;
    // Starts at a value other than the 1.4 expected at the end, so the last check proves that the
    // hit changed the speed.
    player->_speed_sync_tay = 2.f;
    trigger->isTruotvan = true;
    auto& board = sb::world().create("Board");
    auto& fire = sb::world().create("Fire");
    auto& shadow = sb::world().create("Shadow");
    trigger->objectVan = &board;
    trigger->fxFire1 = &fire;
    trigger->ShadowPlayer = &shadow;
    auto& t = triggerObject(std::string(TagDefine::Die));
    trigger->dispatch(t);
    EXPECT_TRUE(player->isRun);
    EXPECT_TRUE(player->_isLive);
    EXPECT_FALSE(trigger->isTruotvan);
    EXPECT_FALSE(board.activeSelf());
    EXPECT_FALSE(fire.activeSelf());
    EXPECT_FALSE(shadow.activeSelf());
    EXPECT_FLOAT_EQ(player->_speed_sync_tay, 1.4f);
}

// Unlike Die, this tag reaches the end of the run with no live() before it, and it plays a
// different fall state.
TEST_F(Dispatch, Die2EndsTheRunEvenAfterItEnded) {
    auto& t = triggerObject(std::string(TagDefine::Die2));
    trigger->dispatch(t);
    EXPECT_TRUE(log.contains("GameManager.EndGame"));
    step();
    EXPECT_TRUE(anim->currentState().isName("NgaTrenCao"));
}

TEST_F(Dispatch, PickupsWorkWhetherOrNotLive) {
    auto& fx = sb::world().create("FxStar");
    fx.setActive(false);
    trigger->fxStar = &fx;
    auto& star = triggerObject(std::string(TagDefine::star), {{0, 0.1f, 0}});
    trigger->dispatch(star);
    EXPECT_FALSE(star.activeSelf()) << "eaten after the run ended too";
    // The pool lists effect objects by the template they were made from, so exactly one entry
    // under fx means one effect was spawned for the star.
    auto& effects = SCR_Pool::GetObjectList(&fx);
    ASSERT_EQ(effects.size(), 1u);
    // The star's anchor is at z 0, so the 0.2 is an offset that the handler adds when it places
    // the effect.
    EXPECT_NEAR(effects[0]->transform().position().z, 0.2f, 1e-5f);
}

TEST_F(Dispatch, FailedGroundCheckReleasesTheBody) {
    auto& rb = *root->getComponent<sb::Rigidbody>();
    trigger->rigi = &rb;
    // A mask with one bit per layer: bit 9 matches the layer given to the roof below.
    trigger->layerMask = 1 << 9;
    auto& ground = sb::world().create("Roof");
    ground.layer = 9;
    ground.addComponent<sb::BoxCollider>().size = {2, 0.2f, 2};
    ground.transform().setPosition({0, -0.5f, 0});
    EXPECT_TRUE(trigger->raycast());
    EXPECT_EQ(trigger->temp.get(), &ground);
    EXPECT_TRUE(rb.isKinematic);
    // The roof is 2 deep, so at z 5 it covers 4 to 6 and no longer lies under the runner at 0.
    ground.transform().setPosition({0, -0.5f, 5});
    EXPECT_FALSE(trigger->raycast());
    EXPECT_FALSE(rb.isKinematic);
    trigger->raycast();
    EXPECT_FALSE(rb.isKinematic) << "nothing here makes it kinematic again";
}

TEST_F(Dispatch, ContactsArriveFromThePhysicsStep) {
    live();
    auto& t = triggerObject(std::string(TagDefine::NhayLonNguoi), {{0, 0, 0.7f}}, {0, 0, 0.5f});
    t.addComponent<sb::BoxCollider>().isTrigger = true;
    t.getComponent<sb::BoxCollider>()->size = {1, 1, 0.1f};
    // Nothing calls dispatch here. After 40 steps steady running would have reached 0.67, past the
    // trigger's near face at 0.45, while a jump of 0.7 s cannot have finished yet, so the runner
    // must still be in the air.
    step(40);
    EXPECT_FALSE(player->isRun) << "the body's collider touched the jump trigger";
    EXPECT_EQ(anim->getInteger("jump"), 1);
}

// Jumps keep the runner on the beat: after each one it is where steady running would have put it,
// whatever part of a frame the contact came in, and also when the next trigger is touched in the step
// that makes up for a late landing (the second jump).
TEST_F(Dispatch, JumpsKeepTheRunOnTheBeat) {
    struct Piece {
        std::string tag;
        float at;
        std::vector<sb::Vec3> anchors;
        float length;
    };
    const float speed = 1.f;
    // The first jump ends at 1.001 + 0.7 = 1.701 and the next trigger is at 1.709. That gap of
    // 0.008 is less than the 0.0167 covered in one frame, so the second contact falls into the
    // same step as the landing. The later positions also avoid whole frames.
    std::vector<Piece> pieces = {{std::string(TagDefine::NhayLonNguoi), 1.001f, {{0, 0, 0.7f}}, 0.7f},
                                 {std::string(TagDefine::NhayLonNguoi), 1.709f, {{0, 0, 0.7f}}, 0.7f},
                                 {std::string(TagDefine::jumpBuildings), 3.107f, {{0, 0, 1.12f}, {0, 0, 1.62f}}, 1.62f},
                                 {std::string(TagDefine::NhayLonNguoi), 6.2f, {{0, 0, 0.7f}}, 0.7f}};
    for (const auto& p : pieces) {
        auto& t = triggerObject(p.tag, p.anchors, {0, 0, p.at});
        auto& c = t.addComponent<sb::BoxCollider>();
        c.isTrigger = true;
        c.size = {0.8f, 0.3f, 0.04f};
        c.center = {0, 0.15f, 0.02f};
    }
    live();
    const double t0 = sb::world().clock().time();
    for (int f = 0; f < 9 * 60; ++f) {
        step();
        // During an action the position follows the action's own path, so only running frames can
        // be compared with steady running.
        if (!player->isRun) continue;
        double expected = (sb::world().clock().time() - t0) * speed;
        double z = root->transform().position().z;
        // While running, the runner is where it would be had it never stopped (sub-frame exact).
        if (z > 2.45 && z < 3.1) {
            ASSERT_NEAR(z, expected, 1e-3) << "after the first jumps, frame " << f;
        }
        // The windows begin just after each action ends: 1.709 + 0.7 = 2.409 for the first pair,
        // 3.107 + 1.62 = 4.727 for the building jump and 6.2 + 0.7 = 6.9 for the last one.
        if (z > 4.8 && z < 6.2) {
            ASSERT_NEAR(z, expected, 1e-3) << "after the building jump, frame " << f;
        }
        if (z > 7.0) {
            ASSERT_NEAR(z, expected, 1e-3) << "after the second flip, frame " << f;
        }
    }
    // Guards against an empty pass: a runner stuck in an action would skip the comparisons above,
    // while nine seconds of steady running reach about 9.
    EXPECT_GT(root->transform().position().z, 8.5f);
}

TEST_F(Dispatch, ContinueRestartsAtTheCheckpointInTheMiddle) {
    live();
    // Puts the body to one side, as steering does, so the restart has something to bring back to
    // the middle.
    body->transform().setLocalPosition({0.3f, 0, 0});
    trigger->SaveContinue({0.3f, 0.4f, 12.f});
    // The checkpoint keeps height and distance but drops the sideways 0.3.
    EXPECT_EQ(trigger->posSave, sb::Vec3(0, 0.4f, 12.f));
    anim->setInteger("jump", 1);
    anim->setInteger("duday", 5);
    trigger->namCham = true;
    trigger->ReadyContinue();
    EXPECT_EQ(root->transform().position(), sb::Vec3(0, 0.4f, 12.f));
    EXPECT_EQ(body->transform().localPosition(), sb::Vec3(0));
    EXPECT_EQ(anim->getInteger("jump"), 0);
    EXPECT_EQ(anim->getInteger("duday"), 5) << "the rope parameter keeps its value";
    EXPECT_TRUE(trigger->namCham) << "a stopped power-up stays switched on";
    EXPECT_TRUE(anim->currentState().isName("Idle"));
}

}  // namespace
