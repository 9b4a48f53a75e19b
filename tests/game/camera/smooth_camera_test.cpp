/*
 * Tests the follow camera by stepping the world and reading its position, rotation, offset and
 * field of view. The Follow tests check easing, cutting to a jumped target, overlapping routines
 * and the win flight. The camera modes share one table: each entry holds a call and a list of
 * timed checks, and the parameterized test builds a new scene for each entry, makes the call and
 * steps to each check in turn. Checks must be listed in rising time order, since the clock only
 * moves forward.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "engine/services/remote_config.h"

namespace {

class Follow : public ::testing::Test, public CameraFixture {};

TEST_F(Follow, StartResetsTheFollowAndKeepsTheTarget) {
    // These values are set before the first step so that the start, which runs in that step, has
    // something to overwrite.
    smooth->smoothSpeed = 0.9f;
    smooth->camFollow = false;
    smooth->testA_B_Test_Cam = true;
    step();
    EXPECT_FLOAT_EQ(smooth->smoothSpeed, 0.25f);
    EXPECT_TRUE(smooth->camFollow);
    EXPECT_EQ(smooth->tempLockat.get(), &target->transform());
    EXPECT_EQ(sb::remoteConfig().getDefault("Remote_Rotation_Cam"), "2");
    EXPECT_EQ(smooth->defaultValues, "2");
}

// The factor closes a quarter of the gap each frame, whatever the frame time.
TEST_F(Follow, ClosesAQuarterOfTheGapPerFrame) {
    // The target is moved before the first step, so the follow does not take this as a jump and
    // cut to it. Later only the camera is put back, and that is eased.
    target->transform().setPosition({0, 0, 10});
    step();
    camT().setPosition({0, 0, 0});
    const sb::Vec3 goal = sb::Vec3(0, 0, 10) + smooth->offSet;
    sb::Vec3 expected{0};
    for (int f = 0; f < 4; ++f) {
        step();
        // Repeats the easing by hand: from 0 the camera has covered 25% of the way after one frame
        // and 43.75% after two.
        expected = glm::mix(expected, goal, 0.25f);
        EXPECT_NEAR(camT().position().z, expected.z, 1e-4) << "frame " << f;
        EXPECT_NEAR(camT().position().y, expected.y, 1e-4) << "frame " << f;
    }
    // Half a second at 30 frames per second lags more than at 60.
    camT().setPosition({0, 0, 0});
    // 15 frames leave 0.75^15, about 1.3% of the gap, while 30 frames in the same half second
    // leave about 0.02%.
    for (int i = 0; i < 15; ++i) sb::world().step(1.0 / 30.0);
    const float at30 = camT().position().z;
    camT().setPosition({0, 0, 0});
    step(30);
    const float at60 = camT().position().z;
    EXPECT_LT(at30, at60);
    EXPECT_NEAR(at60, goal.z * (1 - std::pow(0.75f, 30.f)), 1e-3);
}

// A runner put back at its checkpoint is cut to; a runner that only moves on is eased after.
TEST_F(Follow, CutsToATargetThatJumpsAndEasesOtherwise) {
    step();
    target->transform().setPosition({0, 0, 0.5f});
    step();
    EXPECT_GT(glm::distance(camT().position(), sb::Vec3(0, 0, 0.5f) + smooth->offSet), 0.1f) << "eased";
    // A move of 30.5 units in one frame counts as a jump, while the 0.5 units before it did not.
    target->transform().setPosition({0, 0, -30});
    step();
    EXPECT_NEAR(glm::distance(camT().position(), sb::Vec3(0, 0, -30) + smooth->offSet), 0, 1e-4) << "cut";
}

TEST_F(Follow, StaysPutWhileFollowIsOffEvenWhenTurning) {
    step();
    smooth->camFollow = false;
    camT().setPosition({1, 2, 3});
    target->transform().setPosition({0, 0, 10});
    // Turning and following are separate: the turn changes the rotation while the position must
    // stay exactly where it was put.
    smooth->CamXoay();
    step(30);
    EXPECT_EQ(camT().position(), sb::Vec3(1, 2, 3));
    EXPECT_GT(degreesFrom(camT().rotation(), {30.6f, 0, 0}), 1.f) << "the turn goes on";
}

// A mode: checks at moments after its call (seconds of game time at time scale 1).
struct Check {
    // Counted from the mode's call, not from the previous check. A check at 0 runs before the next
    // step and so sees only what the call changed at once.
    double at;
    std::string what;
    std::function<void(CameraFixture&)> expect;
};
struct Mode {
    std::string name;
    std::function<void(SmoothCamera&)> call;
    std::vector<Check> checks;
};

// Compares the angle between rotations instead of raw Euler numbers, which can differ for the same
// pose. The Euler angles are printed only to help read a failure.
void rotationIs(CameraFixture& f, const sb::Vec3& e, const std::string& what) {
    EXPECT_LT(degreesFrom(f.camT().rotation(), e), 0.05f) << what << " euler " << f.camT().eulerAngles().x << ","
                                                         << f.camT().eulerAngles().y;
}
void offsetIs(CameraFixture& f, const sb::Vec3& o, const std::string& what) {
    EXPECT_NEAR(glm::distance(f.smooth->offSet, o), 0, 1e-5) << what;
}

const sb::Vec3 kDefault{30.6f, 0, 0};
const sb::Vec3 kDefaultOffset{0, 0.5f, -0.5f};

// Builds the table afresh on each call. The test and its name generator both index into it, so the
// order must be the same each time. Many check times sit 0.05 s after an expected end, which
// leaves a few frames of slack.
std::vector<Mode> modes() {
    return {
        {"CamDefault",
         [](SmoothCamera& c) {
             // Moves the state away from the defaults first, so the checks show what CamDefault
             // sets again and that it leaves smoothSpeed alone.
             c.fxSpeed->setActive(false);
             c.offSet = {1, 1, 1};
             c.smoothSpeed = 0.125f;
             c.CamDefault();
         },
         {{0, "offset at once",
           [](CameraFixture& f) {
               offsetIs(f, kDefaultOffset, "offset");
               EXPECT_TRUE(f.fxSpeed->activeSelf());
               EXPECT_FLOAT_EQ(f.smooth->smoothSpeed, 0.125f) << "the stiffness stays";
           }},
          {0.55, "default pose", [](CameraFixture& f) { rotationIs(f, kDefault, "rotation"); }}}},
        {"CamXoay",
         [](SmoothCamera& c) { c.CamXoay(); },
         {{0, "side offset",
           [](CameraFixture& f) {
               offsetIs(f, {-0.5f, 0.5f, -0.8f}, "offset");
               EXPECT_FALSE(f.fxSpeed->activeSelf());
               EXPECT_FLOAT_EQ(f.smooth->smoothSpeed, 0.125f);
           }},
          {0.4, "halfway (linear)", [](CameraFixture& f) { rotationIs(f, {30.6f, 10, 0}, "rotation"); }},
          {0.85, "side pose", [](CameraFixture& f) { rotationIs(f, {30.6f, 20, 0}, "rotation"); }}}},
        {"skateboard",
         [](SmoothCamera& c) { c.changeCameraTruotVanTangToc(); },
         {{0.85, "low", [](CameraFixture& f) { rotationIs(f, {10.6f, 0, 0}, "low"); }},
          {1.85, "high",
           [](CameraFixture& f) {
               rotationIs(f, {60, 0, 0}, "high");
               // This goes through the ControlPlayer instance, which is why the test gives its
               // runner that component and a smoke object.
               EXPECT_FALSE(ControlPlayer::Instance()->moveSmoke->activeSelf());
           }},
          {4.3, "back to default, offset untouched",
           [](CameraFixture& f) {
               rotationIs(f, kDefault, "rotation");
               offsetIs(f, kDefaultOffset, "offset");
               EXPECT_TRUE(f.fxSpeed->activeSelf());
           }}}},
        {"window",
         [](SmoothCamera& c) {
             c.smoothSpeed = 0.5f;
             c.offSet = {1, 1, 1};
             // If this turn were left running, the yaw would reach 20 degrees at 0.8 s and the
             // window pose at 0.85 s, with yaw 0, would fail.
             c.CamXoay();  // a side view the window routine must end
             // Starts away from 80 so that the later field of view check proves a change.
             c.mainCamera()->fieldOfView = 60;
             c.gocCamNhayCuaSo();
         },
         {{0.85, "window pose", [](CameraFixture& f) { rotationIs(f, {20.6f, 0, 0}, "window"); }},
          {0.95, "blocks faded",
           [](CameraFixture& f) {
               EXPECT_NEAR(f.smooth->moitruongblockCuaSo->getColor("_Color").a, 0.45f, 1e-4);
           }},
          {1.55, "blocks opaque again, stiffness and offset back",
           [](CameraFixture& f) {
               EXPECT_NEAR(f.smooth->moitruongblockCuaSo->getColor("_Color").a, 1.f, 1e-6);
               EXPECT_FLOAT_EQ(f.smooth->smoothSpeed, 0.25f);
               offsetIs(f, kDefaultOffset, "offset");
           }},
          {2.05, "field of view 80", [](CameraFixture& f) { EXPECT_NEAR(f.camera->fieldOfView, 80, 1e-4); }},
          {2.35, "default pose", [](CameraFixture& f) { rotationIs(f, kDefault, "rotation"); }}}},
        {"parachute",
         [](SmoothCamera& c) { c.gocCamNhaydu(); },
         {{0, "parachute offset",
           [](CameraFixture& f) {
               offsetIs(f, {0, 0.7f, -0.5f}, "offset");
               EXPECT_FLOAT_EQ(f.smooth->smoothSpeed, 0.125f);
               EXPECT_FALSE(f.fxSpeed->activeSelf());
           }},
          {0.75, "start faded out",
           [](CameraFixture& f) {
               EXPECT_NEAR(f.smooth->startFadeOut->getColor("_Color").a, 0, 1e-5);
               EXPECT_NEAR(f.smooth->shadowStartFadeOut->getColor("_Color").b, 1, 1e-5);
           }},
          {1.85, "parachute pose", [](CameraFixture& f) { rotationIs(f, {50.6f, 0, 0}, "rotation"); }},
          {4.05, "default offset",
           [](CameraFixture& f) {
               offsetIs(f, kDefaultOffset, "offset");
               EXPECT_TRUE(f.fxSpeed->activeSelf());
           }},
          {4.45, "the later 0.8 s linear turn took over from CamDefault's 0.5 s one",
           [](CameraFixture& f) {
               const float x = f.camT().eulerAngles().x;
               // From 50.6 to 30.6 over 0.8 s, starting near 4 s, a linear turn stands at about
               // 39.4 degrees here. The 0.5 s turn would already be close to 33, outside the
               // range.
               EXPECT_GT(x, 37.f);
               EXPECT_LT(x, 42.f);
           }},
          {4.85, "default pose", [](CameraFixture& f) { rotationIs(f, kDefault, "rotation"); }},
          {6.55, "start shown again",
           [](CameraFixture& f) {
               EXPECT_NEAR(f.smooth->startFadeOut->getColor("_Color").a, 1, 1e-5);
               EXPECT_NEAR(f.smooth->shadowStartFadeOut->getColor("_Color").a, 0.2f, 1e-5);
               EXPECT_FLOAT_EQ(f.smooth->smoothSpeed, 0.125f) << "never restored";
           }}}},
        {"rope swing",
         [](SmoothCamera& c) { c.gocCamDuDay(); },
         {{0, "rope offset",
           [](CameraFixture& f) {
               EXPECT_TRUE(f.smooth->checkDuDay);
               offsetIs(f, {0, 0.3f, -0.8f}, "offset");
           }},
          {1.05, "rope pose",
           [](CameraFixture& f) {
               rotationIs(f, {12, 0, 0}, "rotation");
               EXPECT_NEAR(f.camera->fieldOfView, 70, 1e-4);
           }},
          {4.6, "still swinging", [](CameraFixture& f) { EXPECT_TRUE(f.smooth->checkDuDay); }},
          {4.7, "swing over",
           [](CameraFixture& f) {
               EXPECT_FALSE(f.smooth->checkDuDay);
               offsetIs(f, kDefaultOffset, "offset");
           }},
          {5.7, "default pose, field of view 80",
           [](CameraFixture& f) {
               rotationIs(f, kDefault, "rotation");
               EXPECT_NEAR(f.camera->fieldOfView, 80, 1e-4);
           }}}},
        {"CamCop",
         [](SmoothCamera& c) { c.CamCop(); },
         {{0.95, "not yet", [](CameraFixture& f) { EXPECT_FLOAT_EQ(f.smooth->smoothSpeed, 0.25f); }},
          {1.05, "chase offset",
           [](CameraFixture& f) {
               EXPECT_FLOAT_EQ(f.smooth->smoothSpeed, 0.1f);
               offsetIs(f, {0, 0.8f, -0.5f}, "offset");
           }}}},
    };
}

// The fixture is not a base class here but a local in the test body, because the base already
// carries the parameter.
class Modes : public ::testing::TestWithParam<int> {};

TEST_P(Modes, OffsetRotationFieldOfViewAndTimedReturn) {
    const Mode mode = modes()[GetParam()];
    CameraFixture f;
    sb::log::Capture log;
    auto& runner = sb::world().create("Runner");
    auto& body = sb::world().create("Body", &runner.transform());
    auto& smoke = sb::world().create("MoveSmoke", &runner.transform());
    auto& player = runner.addComponent<ControlPlayer>();
    // The player's references are filled in before the first step, so they are there when the
    // components start.
    player.Player = &body.transform();
    player.moveSmoke = &smoke;
    // The window and parachute modes fade these materials, so each needs a real one whose colour
    // can be read back.
    f.smooth->moitruongblockCuaSo.ptr = std::make_shared<sb::Material>();
    f.smooth->startFadeOut.ptr = std::make_shared<sb::Material>();
    f.smooth->shadowStartFadeOut.ptr = std::make_shared<sb::Material>();
    f.step();
    mode.call(*f.smooth);
    const double t0 = f.clock().time();
    // Steps until the check's time is reached. The 1e-6 of slack keeps summed rounding errors from
    // costing an extra frame: 0.4 s is 24 steps, not 25.
    for (const Check& c : mode.checks) {
        while (f.clock().time() - t0 < c.at - 1e-6) f.step();
        SCOPED_TRACE(mode.name + ": " + c.what);
        c.expect(f);
    }
    EXPECT_FALSE(log.containsAt(sb::log::Level::Error, "")) << mode.name;
}

// The range follows the table's size, so a new entry in modes() becomes a test by itself. Test
// names may hold only letters, digits and underscores, hence "rope swing" turns into "rope_swing".
INSTANTIATE_TEST_SUITE_P(All, Modes, ::testing::Range(0, static_cast<int>(modes().size())),
                         [](const auto& info) {
                             std::string n = modes()[info.param].name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST_F(Follow, WindowJumpSlowsTimeOnlyInHandSync) {
    step();
    smooth->gocCamNhayCuaSo();
    EXPECT_FLOAT_EQ(clock().timeScale(), 1.f);
    Util::checkEnableSync = true;
    smooth->gocCamNhayCuaSo();
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.5f);
    const double real0 = clock().unscaledTime();
    while (clock().timeScale() != 1.f) step();
    // Half a frame of tolerance means the slow motion has to last exactly 42 frames of real time.
    EXPECT_NEAR(clock().unscaledTime() - real0, 0.7, kStep / 2);
}

TEST_F(Follow, TwoRopeSwingsEndWithTheFirst) {
    step();
    smooth->gocCamDuDay();
    stepFor(2);
    smooth->gocCamDuDay();
    stepFor(2.7);
    EXPECT_FALSE(smooth->checkDuDay) << "the first routine clears the flag while the second still waits";
    // A marker offset: only another CamDefault can turn it back into the default. The second swing
    // began 2 s after the first, so it ends about 2 s after this point.
    smooth->offSet = {3, 3, 3};
    stepFor(2);
    sb::Vec3 o = smooth->offSet;
    EXPECT_NEAR(glm::distance(o, kDefaultOffset), 0, 1e-5) << "the second routine calls CamDefault again";
}

// The fly-around goes round the runner on pos1's side to pos2 (both ride on the runner), looking at
// the runner all the way.
TEST_F(Follow, WinFliesRoundTheRunnerToPos2LookingAtIt) {
    auto& p1 = sb::world().create("pos1");
    p1.transform().setParent(&target->transform(), false);
    p1.transform().setLocalPosition({0.9f, 0.6f, 0.7f});
    auto& p2 = sb::world().create("pos2");
    p2.transform().setParent(&target->transform(), false);
    p2.transform().setLocalPosition({0, 0.3f, 1.3f});
    smooth->pos1 = &p1.transform();
    smooth->pos2 = &p2.transform();
    step();
    // CamWin is handed this far-off transform, yet the flight must still end at pos2.
    auto& elsewhere = sb::world().create("ignored");
    elsewhere.transform().setPosition({50, 50, 50});
    smooth->CamWin(elsewhere.transform());
    EXPECT_FALSE(smooth->camFollow);
    EXPECT_FALSE(fxSpeed->activeSelf());
    EXPECT_FLOAT_EQ(smooth->smoothSpeed, 0.125f);
    // Moved after the call, so the flight has to read pos1, pos2 and the runner as they are now,
    // not as they were when it began. The look point below uses the new place, 0.22 above the
    // runner's origin.
    target->transform().setPosition({0, 0, 100});
    const sb::Vec3 look = sb::Vec3(0, 0.22f, 100);
    auto facesTheRunner = [&] {
        const sb::Vec3 to = glm::normalize(look - camT().position());
        // A dot product over 0.999 allows about 2.6 degrees between the view direction and the
        // runner.
        return glm::dot(camT().forward(), to) > 0.999f;
    };
    stepFor(0.2 + 0.8);
    EXPECT_GT(camT().position().x, 0.3f) << "round pos1's side";
    EXPECT_TRUE(facesTheRunner()) << "halfway";
    stepFor(1);
    EXPECT_NEAR(glm::distance(camT().position(), p2.transform().position()), 0, 1e-3) << "at pos2";
    EXPECT_TRUE(facesTheRunner()) << "at the end";
    // One more second with the flight over: if following resumed, the camera would drift from pos2
    // toward the follow offset.
    stepFor(1);
    EXPECT_NEAR(glm::distance(camT().position(), p2.transform().position()), 0, 1e-3) << "the win never follows again";
}

TEST_F(Follow, DefaultLockAtReturnsToTheRunner) {
    step();
    auto& other = sb::world().create("Police");
    smooth->lookAt = &other.transform();
    smooth->defaultLockAt();
    EXPECT_EQ(smooth->lookAt.get(), &target->transform());
}

}  // namespace
