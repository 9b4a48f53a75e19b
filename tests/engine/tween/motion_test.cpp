// Rotations, jump arcs, paths and shakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/base/random.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"

namespace sb {
namespace {

// Sixty steps make one second, so the step counts below read as sixtieths of a second.
constexpr double kStep = 1.0 / 60;

// Angle in degrees between two rotations (0 when they turn alike, whatever the quaternion sign).
float angleBetween(const Quat& a, const Quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
    // push the dot product slightly above 1, where acos returns NaN and the comparisons in the
    // tests would fail, hence the cap.
    const float d = std::min(1.f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.f * std::acos(d));
}

class MotionTest : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so each one begins with its own world.
    WorldScope w;
    void steps(int n, double dt = kStep) {
        for (int i = 0; i < n; ++i) w->step(dt);
    }
    Transform& object(const char* name = "o") { return w->create(name).transform(); }
};

TEST_F(MotionTest, FastRotationTakesTheShortWayBeyond360SpinsAsWritten) {
    Transform& a = object("fast");
    Transform& b = object("beyond");
    a.setEulerAngles({0, 350, 0});
    // From 350 to 10 the short way is 20 degrees, so half time is exactly at 0.
    tween::rotate(a, {0, 10, 0}, 1.f).ease(Ease::Linear);
    // 720 degrees in one second puts the object at 360 after 30 steps and at 540, which looks like
    // 180, after 45.
    tween::rotate(b, {0, 720, 0}, 1.f, RotateMode::FastBeyond360).ease(Ease::Linear);
    steps(30);
    EXPECT_LT(angleBetween(a.rotation(), eulerToQuat({0, 0, 0})), 1e-3f) << "through 0, not back through 180";
    EXPECT_LT(angleBetween(b.rotation(), eulerToQuat({0, 0, 0})), 1e-3f) << "one full turn by half time";
    steps(15);
    EXPECT_LT(angleBetween(b.rotation(), eulerToQuat({0, 180, 0})), 1e-3f);
    steps(15);
    EXPECT_EQ(a.rotation(), eulerToQuat({0, 10, 0})) << "ends on the rotation asked for";
}

TEST_F(MotionTest, LocalRotationAndQuaternionTweens) {
    Transform& parent = object("parent");
    parent.setEulerAngles({0, 90, 0});
    Transform& child = w->create("child", &parent).transform();
    tween::localRotate(child, {0, 0, -45}, 0.3f);
    tween::rotateQuaternion(parent, eulerToQuat({0, 0, 0}), 1.f).ease(Ease::Linear);
    steps(18);
    // 0.3 s is 18 steps. The local rotation is compared, so the parent turning at the same time
    // has no effect on the result.
    EXPECT_LT(angleBetween(child.localRotation(), eulerToQuat({0, 0, -45})), 1e-3f);
    steps(12);
    EXPECT_LT(angleBetween(parent.rotation(), eulerToQuat({0, 45, 0})), 1e-3f) << "spherical midpoint";
    steps(30);
    EXPECT_EQ(parent.rotation(), eulerToQuat({0, 0, 0}));
}

TEST_F(MotionTest, JumpArcPeaksAtItsPowerAndLandsOnTheEndPoint) {
    Transform& t = object();
    t.setPosition({0.5f, 1, 0});
    const Vec3 end(0.5f, 1, 4);
    tween::jump(t, end, 1.f, 1, 1.f).ease(Ease::Linear);
    float apex = -1;
    // The loop stops one step short of the end, so the landing on step 60 is checked separately
    // and exactly.
    for (int i = 0; i < 59; ++i) {
        steps(1);
        apex = std::max(apex, t.position().y);
        // Index 29 is the 30th step, half time: the base height 1 plus the jump power 1 gives 2.
        if (i == 29) {
            EXPECT_NEAR(t.position().y, 2.f, 1e-5) << "peak at half time";
            EXPECT_NEAR(t.position().z, 2.f, 1e-5);
        }
        EXPECT_EQ(t.position().x, 0.5f) << "x kept exactly";
    }
    EXPECT_NEAR(apex, 2.f, 1e-5);
    steps(1);
    EXPECT_EQ(t.position(), end);
}

TEST_F(MotionTest, JumpBouncesNumJumpsTimesAndFollowsADescendingBase) {
    Transform& t = object();
    // The base line falls 2 units in one second while each of the two hops takes half a second.
    // After 15 steps the base is at -0.5 and the hop adds its full 0.5, giving 0.
    tween::jump(t, {0, -2, 2}, 0.5f, 2, 1.f).ease(Ease::Linear);
    steps(15);  // middle of the first hop
    EXPECT_NEAR(t.position().y, -0.5f + 0.5f, 1e-5);
    steps(15);  // between the hops: on the base line
    EXPECT_NEAR(t.position().y, -1.f, 1e-5);
    steps(15);
    EXPECT_NEAR(t.position().y, -1.5f + 0.5f, 1e-5);
    steps(15);
    EXPECT_EQ(t.position(), Vec3(0, -2, 2));
}

TEST_F(MotionTest, JumpEaseShapesTheWholeMotion) {
    Transform& t = object();
    const AnimationCurve curve{{0, 0, 0, 0}, {1, 1, 2, 0}};
    tween::jump(t, {0, 0, 1}, 1.f, 1, 1.f).ease(curve);
    steps(30);
    // The arriving tangent of 2 pulls the curve down to 0.25 at half time. The arc must follow
    // this eased progress and not the clock: z is 0.25 and y is 4 * 0.25 * 0.75 = 0.75, where raw
    // time would give a height of 1.
    const float e = curve.evaluate(0.5f);
    EXPECT_NEAR(t.position().z, e, 1e-5);
    EXPECT_NEAR(t.position().y, 4 * e * (1 - e), 1e-5);
}

// Smallest distance from `p` to the positions the object took.
struct Track {
    std::vector<Vec3> samples;
    float closest(const Vec3& p) const {
        // The large start value is what comes back when there are no samples, so an empty track
        // fails a closeness check instead of passing it.
        float d = 1e9f;
        for (const Vec3& s : samples) d = std::min(d, glm::length(s - p));
        return d;
    }
};

TEST_F(MotionTest, PathsPassThroughEveryPointAndEndOnTheLast) {
    const std::vector<Vec3> points = {{1, 0, 1}, {2, 0.5f, 0}, {3, 0, 1}, {3, 1, 3}};
    for (PathType type : {PathType::Linear, PathType::CatmullRom}) {
        SCOPED_TRACE(static_cast<int>(type));
        Transform& t = object();
        tween::path(t, points, 1.f, type, 10).ease(Ease::Linear);
        Track track;
        for (int i = 0; i < 600; ++i) {
            // The fine step is needed for the 0.01 tolerance: the straight path is about 6.65
            // units long, so samples lie about 0.011 apart and the nearest one to a path point is
            // at most about half that away.
            w->step(1.0 / 600);
            track.samples.push_back(t.position());
        }
        for (const Vec3& p : points) EXPECT_LT(track.closest(p), 0.01f) << p.x << "," << p.y << "," << p.z;
        EXPECT_EQ(t.position(), points.back());
        // Constant speed: equal steps cover about equal lengths.
        const float first = glm::length(track.samples[100] - track.samples[99]);
        // On the straight path these two samples lie on the last leg and the earlier pair on the
        // first. Legs differ in length, so giving each leg equal time would make the two speeds
        // differ.
        const float later = glm::length(track.samples[400] - track.samples[399]);
        EXPECT_NEAR(first, later, first * 0.05f);
    }
}

TEST_F(MotionTest, LocalPathUsesPointsAsLocalPositionsAndCanFaceAhead) {
    Transform& parent = object("parent");
    parent.setPosition({10, 0, 0});
    Transform& t = w->create("child", &parent).transform();
    tween::PathOptions o;
    o.lookAhead = 0.01f;
    o.lockRotation = Axis::Z;
    tween::localPath(t, {{1, 0, 0}, {2, 0, 0}}, 1.f, o).ease(Ease::Linear);
    steps(30);
    // The path begins where the child stands, at local 0, and is 2 units long. Half time is
    // therefore local 1, which the parent's offset turns into world 11.
    EXPECT_NEAR(t.position().x, 11.f, 1e-4);
    EXPECT_NEAR(glm::dot(t.forward(), Vec3(1, 0, 0)), 1.f, 1e-4) << "faces along the path";
    steps(30);
    EXPECT_EQ(t.localPosition(), Vec3(2, 0, 0));
}

TEST_F(MotionTest, ShakeRestoresItsStartRotationExactly) {
    // A fixed seed makes the random shake repeatable, so the lower bound on its size does not
    // depend on luck.
    random().seed(7);
    Transform& camera = object("camera");
    camera.setEulerAngles({30, 0, 0});
    const Quat start = camera.localRotation();
    bool completed = false;
    tween::shakeRotation(camera, 0.5f, 3.f, 10, 5.f).onComplete([&] { completed = true; });
    float largest = 0;
    for (int i = 0; i < 29; ++i) {
        steps(1);
        largest = std::max(largest, angleBetween(camera.localRotation(), start));
    }
    EXPECT_GT(largest, 0.5f);
    // Each axis may turn by up to 3 degrees, so the bound is the diagonal 3 * sqrt(3), about 5.2
    // degrees, plus a little for rounding.
    EXPECT_LT(largest, 3.f * std::sqrt(3.f) + 1e-3f);
    steps(1);
    EXPECT_TRUE(completed);
    EXPECT_EQ(camera.localRotation(), start);
}

TEST_F(MotionTest, OverlappingShakesEachRestoreTheirOwnStartAndTakeNothingOver) {
    random().seed(11);
    Transform& camera = object("camera");
    camera.setEulerAngles({30, 0, 0});
    const Quat first = camera.localRotation();
    // All-zero quaternions are not rotations, so the comparisons below fail if a callback never
    // ran.
    Quat atFirstEnd{0, 0, 0, 0}, atSecondEnd{0, 0, 0, 0};
    tween::shakeRotation(camera, 0.5f, 3.f, 10, 5.f).onComplete([&] { atFirstEnd = camera.localRotation(); });
    steps(12);
    Quat second{0, 0, 0, 0};
    // This shake starts while the first is still running, so its start is a pose the first one has
    // already disturbed. It must return to that pose and not to the camera's resting rotation,
    // which is why onStart records it.
    tween::shakeRotation(camera, 0.5f, 3.f, 15, 5.f)
        .onStart([&] { second = camera.localRotation(); })
        .onComplete([&] { atSecondEnd = camera.localRotation(); });
    steps(18);
    // If both starts were equal, the later checks could not tell whose start was restored, so the
    // test stops here.
    ASSERT_NE(second, first);
    EXPECT_EQ(atFirstEnd, first);
    // A rotation tween starting now does not cut the second shake short.
    tween::localRotate(camera, {40, 0, 0}, 2.f);
    // The second shake needs 30 steps and has had 18; the 13 here carry it one past its end. The 2
    // s rotation is then the one tween left.
    steps(13);
    EXPECT_EQ(atSecondEnd, second);
    EXPECT_EQ(tween::count(), 1);
}

TEST_F(MotionTest, CompletingAShakeEndsOnItsStart) {
    random().seed(3);
    Transform& t = object();
    t.setLocalPosition({1, 2, 3});
    tween::shakePosition(t, 1.f, Vec3(0.5f, 0.5f, 0), 20, 90, false);
    steps(7);
    EXPECT_NE(t.localPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(t.localPosition().z, 3.f) << "no strength on z";
    // The call returns how many tweens it completed. For a shake the end value is its start, so
    // completing it early undoes the offset.
    EXPECT_EQ(tween::complete(t), 1);
    EXPECT_EQ(t.localPosition(), Vec3(1, 2, 3));
}

}  // namespace
}  // namespace sb
