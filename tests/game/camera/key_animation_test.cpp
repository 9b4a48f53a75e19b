/*
 * Checks the relay that turns animation events into game actions: steering locks, moves of the
 * body, tilts of the model, pooled dust and camera moves. Tests call the relay directly or by
 * operation name, then read the result from the player, the transforms, the pool or the camera.
 * Timed moves are checked after stepping the world a little longer than they take. Further tests
 * load the camera prefab and the runner's animation controller, to check that the assets agree
 * with the code.
 */
#include <gtest/gtest.h>

#include "camera_fixture.h"

namespace {

// The runner (steering on the root), its body and the animated model carrying the relay. The model's
// second child's first child is the reference point of ChangePosition.
class Relay : public ::testing::Test, public CameraFixture {
protected:
    // Base classes are built before members, so capturing starts after the camera objects exist
    // and before the runner's.
    sb::log::Capture log;
    sb::GameObject* runner = nullptr;
    sb::GameObject* body = nullptr;
    sb::GameObject* model = nullptr;
    sb::GameObject* smoke = nullptr;
    sb::GameObject* dust = nullptr;
    sb::GameObject* fxDie = nullptr;
    ControlPlayer* player = nullptr;
    KeyAnimation* relay = nullptr;

    // Creation order matters: Hips takes child index 0 so that Arm is child 1, and Hand below it
    // is the reference point found through child(1).child(0). The model hangs under the body and
    // the body under the runner, so moving the body carries the model and its hand along.
    Relay() {
        runner = &sb::world().create("Runner");
        body = &sb::world().create("Body", &runner->transform());
        smoke = &sb::world().create("MoveSmoke", &runner->transform());
        player = &runner->addComponent<ControlPlayer>();
        player->Player = &body->transform();
        player->moveSmoke = smoke;
        model = &sb::world().create("Model", &body->transform());
        sb::world().create("Hips", &model->transform());
        auto& hand = sb::world().create("Arm", &model->transform());
        sb::world().create("Hand", &hand.transform()).transform().setLocalPosition({0.1f, 0.6f, 0.4f});
        dust = &sb::world().create("Dust");
        // The template is inactive, so a copy taken from the pool shows up only if the relay
        // switches it on.
        dust->setActive(false);
        fxDie = &sb::world().create("FxDie");
        fxDie->setActive(false);
        relay = &model->addComponent<KeyAnimation>();
        relay->FxJumpSmoke = dust;
        relay->FxDie = fxDie;
        step();
    }
    // Gives the last entry of the dust's pool list, or null when nothing has been spawned. Tests
    // use it as the newest puff.
    sb::GameObject* lastDust() {
        auto& list = SCR_Pool::GetObjectList(dust);
        return list.empty() ? nullptr : list.back().get();
    }
};

TEST_F(Relay, SteeringLocksAndMoves) {
    relay->LockMove();
    EXPECT_TRUE(player->_lockMove);
    player->isRun = true;
    relay->StopMOve();
    EXPECT_FALSE(player->isRun);
    EXPECT_FALSE(smoke->activeSelf());
    // Switched on first, so that ContinueMove has something to hide.
    fxDie->setActive(true);
    relay->ContinueMove();
    EXPECT_TRUE(player->isRun);
    EXPECT_FALSE(fxDie->activeSelf());
}

// The body jumps to where the animation carried the model's reference point; x stays; steering is free.
TEST_F(Relay, ChangePositionLiftsTheParentAndFreesSteering) {
    struct Case {
        const char* op;
        float lift;
    };
    for (Case c : {Case{"ChangePosition", 0.3f}, Case{"ChangePositionNew", 0.f}}) {
        // The previous case moved the body, so it is put back. With the model unturned the hand is
        // then at (0.3, 0.6, 5.4), and the body should end at (0.2, 0.9, 5.4) with the lift of 0.3
        // and at (0.2, 0.6, 5.4) without it.
        body->transform().setPosition({0.2f, 0, 5});
        player->_lockMove = true;
        // Read before the call, because the hand moves with the body.
        const sb::Vec3 ref = model->transform().child(1).child(0).position();
        ASSERT_TRUE(relay->call(c.op));
        const sb::Vec3 p = body->transform().position();
        EXPECT_FLOAT_EQ(p.x, 0.2f);
        EXPECT_NEAR(p.y, ref.y + c.lift, 1e-5);
        EXPECT_NEAR(p.z, ref.z, 1e-5);
        EXPECT_FALSE(player->_lockMove);
    }
}

TEST_F(Relay, ChangePositionOnAModelWithoutItsReferenceSaysSoAndStillFreesSteering) {
    // Removing Arm takes Hand with it and leaves Hips as the one child, so the lookup of the
    // second child has nothing to find.
    sb::world().destroyImmediate(model->transform().child(1).gameObject());
    const sb::Vec3 before = body->transform().position();
    player->_lockMove = true;
    relay->ChangePosition();
    EXPECT_EQ(body->transform().position(), before);
    // The lock is released even though the move fails; otherwise the runner could no longer be
    // steered.
    EXPECT_FALSE(player->_lockMove);
    EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "KeyAnimation.ChangePosition"));
}

TEST_F(Relay, TiltRollsOnlyTheModelAndTellsSteering) {
    relay->Nghieng();
    // Steering learns the angle at once, while the model turns over the following frames.
    EXPECT_FLOAT_EQ(player->RotateZ, -45.f);
    stepFor(0.35);
    EXPECT_LT(degreesFrom(model->transform().localRotation(), {0, 0, -45}), 0.01f);
    relay->OffNghieng();
    EXPECT_FLOAT_EQ(player->RotateZ, 0.f);
    stepFor(0.35);
    EXPECT_LT(degreesFrom(model->transform().localRotation(), {0, 0, 0}), 0.01f);
    relay->Xoay41Do();
    // No frame is run in between: this turn is immediate, unlike the tilt above.
    EXPECT_LT(degreesFrom(model->transform().localRotation(), {41, 0, 0}), 0.01f);
    EXPECT_FALSE(smoke->activeSelf());
    relay->XoayBt();
    EXPECT_LT(degreesFrom(model->transform().localRotation(), {0, 0, 0}), 0.01f);
}

TEST_F(Relay, DustIsPooledAndPlaced) {
    body->transform().setPosition({0.1f, 1, 4});
    // The model sits at the body's origin, so this is (0.1, 1, 4). Jump_Smoke is then expected at
    // (0.1, 0.95, 4.2) and Jump_Smoke2 at (0.1, 1, 4.12).
    const sb::Vec3 here = model->transform().position();
    auto& die = sb::world().create("TargetDie");
    die.transform().setPosition({1, 2, 3});
    relay->targetSmokeDie = &die.transform();
    relay->targetDie = &die.transform();
    struct Case {
        const char* op;
        sb::Vec3 at;
    };
    for (Case c : {Case{"Jump_Smoke", here + sb::Vec3(0, -0.05f, 0.2f)}, Case{"Jump_Smoke2", here + sb::Vec3(0, 0, 0.12f)},
                   Case{"SmokeDie", {1, 2, 3}}, Case{"effectRoitudo", {1, 1.93f, 3}}, Case{"Die", {1, 2, 3}}}) {
        SCOPED_TRACE(c.op);
        ASSERT_TRUE(relay->call(c.op));
        sb::GameObject* puff = lastDust();
        ASSERT_NE(puff, nullptr);
        EXPECT_TRUE(puff->activeSelf());
        EXPECT_NEAR(glm::distance(puff->transform().position(), c.at), 0, 1e-5);
        EXPECT_EQ(puff->transform().parent(), nullptr) << "placed, not parented";
    }
    // Five calls give five separate objects. No frame runs between them, so no puff has time to be
    // handed back and reused.
    EXPECT_EQ(SCR_Pool::GetObjectList(dust).size(), 5u);
    EXPECT_TRUE(fxDie->activeSelf());
}

TEST_F(Relay, CameraMoves) {
    relay->XoayCam();
    EXPECT_FALSE(smoke->activeSelf());
    stepFor(1.05);
    EXPECT_LT(degreesFrom(camT().rotation(), {60, 0, 0}), 0.05f);
    relay->Cambt();
    stepFor(0.5);
    // Halfway through a steady one-second move from 60 to 30.6 degrees the pitch is (60 + 30.6) /
    // 2 = 45.3; an eased move could differ here.
    EXPECT_NEAR(camT().eulerAngles().x, 45.3f, 0.3f) << "linear";
    stepFor(0.55);
    EXPECT_LT(degreesFrom(camT().rotation(), {30.6f, 0, 0}), 0.05f);

    relay->CamQuay();  // the window-jump camera
    stepFor(0.85);
    EXPECT_LT(degreesFrom(camT().rotation(), {20.6f, 0, 0}), 0.05f);
    // An odd offset is set first, so the reset made by CamHetQuay can be seen.
    smooth->offSet = {1, 1, 1};
    relay->CamHetQuay();
    EXPECT_EQ(smooth->offSet, sb::Vec3(0, 0.5f, -0.5f));
    stepFor(0.55);
    EXPECT_LT(degreesFrom(camT().rotation(), {30.6f, 0, 0}), 0.05f);
    // The camera's pitch is back before its follow speed is: the speed is still different after
    // 0.55 s and reaches 0.5 by 1.05 s.
    EXPECT_NE(smooth->smoothSpeed, 0.5f);
    stepFor(0.5);
    EXPECT_FLOAT_EQ(smooth->smoothSpeed, 0.5f);
    EXPECT_TRUE(smooth->camFollow);

    const sb::Quat before = camT().rotation();
    relay->CameraRung();
    step(5);
    // A shake swings around the starting rotation, so the check asks only for a difference on the
    // fifth frame.
    EXPECT_NE(camT().rotation(), before);
}

TEST_F(Relay, EveryEventNameIsAnOperation) {
    for (const char* name : {"ContinueMove", "MoveFast", "LockMove", "StopMOve", "Xoay41Do", "XoayBt", "ChangePosition",
                             "ChangePositionNew", "Jump_Smoke", "Jump_Smoke2", "SmokeDie", "effectRoitudo", "Die",
                             "XoayCam", "Cambt", "CamQuay", "CamHetQuay", "CameraRung", "Nghieng", "OffNghieng",
                             "TurnOnTrial", "TurnOffTrial", "HaCanh", "SmokeHand", "SmokeSau", "Jump_Smoke2_Backup",
                             "CamDefault"})
        EXPECT_TRUE(relay->hasOperation(name)) << name;
    auto& trial = sb::world().create("Trial");
    relay->charTrial = &trial;
    // A new object starts active, so switching off comes first and both calls make a visible
    // change.
    EXPECT_TRUE(relay->call("TurnOffTrial"));
    EXPECT_FALSE(trial.activeSelf());
    EXPECT_TRUE(relay->call("TurnOnTrial"));
    EXPECT_TRUE(trial.activeSelf());
}

}  // namespace

#include "engine/assets/assets.h"
#include "engine/render/render.h"
#include "engine/base/data_folders.h"
#include "game/register_components.h"

namespace {

// Loads the real prefab from the source tree and checks its components and the statics that other
// code reaches them through. Component types are registered first, since the prefab names them,
// and the data folder is set before the prefab is looked up.
TEST(CameraPrefab, HoldsTheMainCameraWithFollowShakeAndSlowMotion) {
    sb::registerRenderComponents();
    registerGameComponents();
    sb::setDataFolderOverrides(std::string(SKYBEAT_SOURCE_DIR) + "/assets", "");
    // The destructor restores the folders even when an ASSERT leaves the test early. Being
    // declared before the world, it runs after the world is gone.
    struct Reset {
        ~Reset() { sb::resetDataFolders(); }
    } reset;
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    sb::log::Capture log;
    // The pool is static and outlives a world, so entries from an earlier test are dropped.
    SCR_Pool::Flush();
    sb::GameObject& cam = sb::world().instantiate(sb::Assets::prefab("prefabs/camera.json"));
    sb::world().step(1.0 / 60.0);
    EXPECT_EQ(cam.tag, "MainCamera");
    ASSERT_NE(cam.getComponent<sb::Camera>(), nullptr);
    EXPECT_EQ(sb::Camera::main(), cam.getComponent<sb::Camera>());
    ASSERT_NE(cam.getComponent<SmoothCamera>(), nullptr);
    EXPECT_EQ(SmoothCamera::Instance(), cam.getComponent<SmoothCamera>());
    EXPECT_EQ(CameraShake::Instance(), cam.getComponent<CameraShake>());
    EXPECT_EQ(SlowMotion::Instance(), cam.getComponent<SlowMotion>());
    EXPECT_FLOAT_EQ(SlowMotion::Instance()->slowMotionTimeScale, 0.5f);
    EXPECT_EQ(cam.transform().childCount(), 0) << "the scene's own camera children keep their indices";
    EXPECT_FALSE(log.containsAt(sb::log::Level::Error, "")) ;
}

}  // namespace

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"

namespace {

// Reads the controller by its full path in the source tree, so it does not depend on the data
// folder settings. Each call loads it afresh.
std::shared_ptr<sb::AnimatorController> runnerController() {
    return sb::AnimatorController::load(std::filesystem::path(SKYBEAT_SOURCE_DIR) / "assets/anim/runner.controller.json");
}

TEST_F(Relay, EveryEventOfTheRunnerClipsIsARelayOperation) {
    auto ctrl = runnerController();
    int events = 0;
    for (const auto& layer : ctrl->layers())
        for (const auto& state : layer.states)
            for (const auto& e : state.events) {
                ++events;
                // Clips name operations by string, so a renamed relay method would show up here
                // and not when compiling.
                EXPECT_TRUE(relay->hasOperation(e.operation)) << state.name << " calls " << e.operation;
            }
    // Without this check a controller with no events would pass the loop unnoticed.
    EXPECT_GT(events, 0);
}

// The climb clip locks steering as it starts and frees it (and the run) at its end.
TEST_F(Relay, ClimbClipLocksSteeringUntilItsEnd) {
    // The animator sits on the same object as the relay, which is where the clip's events look for
    // their operations.
    auto& anim = model->addComponent<sb::Animator>();
    anim.setController(runnerController());
    step();
    // Cleared first, so that a true value at the end can only come from the clip's closing events.
    player->isRun = false;
    anim.play("LayDaLeoTuong", -1, 0.f);
    stepFor(0.3);
    EXPECT_TRUE(player->_lockMove);
    EXPECT_FALSE(player->isRun);
    // By now 1.3 s have passed since the start, enough for the clip to reach its last event.
    stepFor(1.0);
    EXPECT_FALSE(player->_lockMove);
    EXPECT_TRUE(player->isRun);
}

}  // namespace
