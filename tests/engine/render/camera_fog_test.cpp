/*
 * Checks how a camera is chosen, how it maps between world and screen, which boxes a view frustum
 * keeps, and how much height fog a point receives. The projection tests share one fixture with a
 * fixed screen size and camera position, so the expected pixels can be worked out by hand. The
 * frustum tests build their matrices directly and need no world. The fog tests first check the
 * amount as plain arithmetic on a component, then which fog a camera gets as components are
 * switched on and off.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/frustum.h"
#include "engine/render/render.h"

namespace sb {
namespace {

constexpr float kEps = 1e-3f;

// Each step changes one tag or enabled state and asks again, so the order of the steps matters:
// the expected camera depends on everything done before it.
TEST(CameraMain, TaggedFirstThenFirstEnabled) {
    WorldScope w;
    EXPECT_EQ(Camera::main(), nullptr);
    auto& first = w->create("first").addComponent<Camera>();
    auto& second = w->create("second").addComponent<Camera>();
    EXPECT_EQ(Camera::main(), &first);
    second.gameObject().tag = "MainCamera";
    EXPECT_EQ(Camera::main(), &second);
    auto& third = w->create("third").addComponent<Camera>();
    third.gameObject().tag = "MainCamera";
    EXPECT_EQ(Camera::main(), &second);  // the first tagged, in creation order
    second.setEnabled(false);
    EXPECT_EQ(Camera::main(), &third);
    // Deactivating the object rules its camera out just as disabling the component does. With both
    // tagged cameras out, the choice falls back to the untagged one.
    third.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), &first);
    second.setEnabled(true);
    EXPECT_EQ(Camera::main(), &second);  // re-enabled keeps its creation place
}

// The camera sits at (1, 2, -5) with no rotation and looks along +z. On a 540 by 960 screen its
// axis therefore lands on pixel (270, 480), and a point's depth is its z plus 5.
class CameraPoints : public ::testing::Test {
protected:
    WorldScope w;
    Camera* cam = nullptr;
    void SetUp() override {
        input().setScreenSize({540, 960});
        auto& go = w->create("cam");
        go.transform().setPosition({1, 2, -5});
        cam = &go.addComponent<Camera>();
    }
};

TEST_F(CameraPoints, ScreenSpaceIsTopLeftWithXRightAndYDown) {
    Vec3 centre = cam->worldToScreenPoint({1, 2, 5});
    EXPECT_NEAR(centre.x, 270, kEps);
    EXPECT_NEAR(centre.y, 480, kEps);
    EXPECT_NEAR(centre.z, 10, kEps);  // distance in front
    EXPECT_GT(cam->worldToScreenPoint({2, 2, 5}).x, 270);  // +x shows on the right
    EXPECT_LT(cam->worldToScreenPoint({1, 3, 5}).y, 480);  // +y shows higher (smaller y)
    // Farther things shrink towards the centre.
    float nearOffset = cam->worldToScreenPoint({2, 2, 0}).x - 270, farOffset = cam->worldToScreenPoint({2, 2, 20}).x - 270;
    // The depths are 5 and 25, so the same one-unit offset shrinks five times; the factor of two
    // leaves a wide margin.
    EXPECT_GT(nearOffset, farOffset * 2);
}

// The screen point's z carries the depth, which is what lets the way back recover one world point
// instead of a whole ray.
TEST_F(CameraPoints, ScreenToWorldInvertsWorldToScreenAtAnyPose) {
    cam->transform().setEulerAngles({30.6f, 20, 0});
    for (float fov : {40.f, 60.f, 80.f}) {
        cam->fieldOfView = fov;
        for (Vec3 p : {Vec3(0, 0, 3), Vec3(-2, 1, 8), Vec3(3, -1, 20)}) {
            Vec3 s = cam->worldToScreenPoint(p);
            Vec3 back = cam->screenToWorldPoint(s);
            EXPECT_NEAR(glm::distance(back, p), 0, 1e-3) << "fov " << fov;
        }
    }
    // A field of view at the top edge: half the fov above the forward axis.
    cam->transform().setEulerAngles({0, 0, 0});
    cam->fieldOfView = 60;
    Vec3 top = cam->screenToWorldPoint({270, 0, 10});
    // With a 60 degree field of view, the top edge at depth 10 is 10 * tan(30°), about 5.77, above
    // the camera's y of 2.
    EXPECT_NEAR(top.y - 2, 10 * std::tan(glm::radians(30.f)), kEps);
    Ray r = cam->screenPointToRay({270, 480});
    EXPECT_NEAR(glm::dot(r.direction, Vec3(0, 0, 1)), 1, kEps);
    // The ray starts on the near plane, not at the camera position.
    EXPECT_NEAR(r.origin.z, -5 + cam->nearClipPlane, kEps);
}

TEST_F(CameraPoints, OrthographicKeepsSizes) {
    cam->orthographic = true;
    cam->orthographicSize = 5;
    float a = cam->worldToScreenPoint({2, 2, 0}).x, b = cam->worldToScreenPoint({2, 2, 50}).x;
    EXPECT_NEAR(a, b, kEps);
    // The camera's y of 2 plus the size of 5 gives 7, which is screen row 0 at any depth.
    EXPECT_NEAR(cam->worldToScreenPoint({1, 7, 3}).y, 0, kEps);  // top edge: orthographicSize above
}

TEST(FrustumCulling, BoxesInsideOutsideAndAcross) {
    Mat4 view = glm::lookAtLH(Vec3(0), Vec3(0, 0, 1), Vec3(0, 1, 0));
    Mat4 proj = glm::perspectiveLH_NO(glm::radians(60.f), 1.f, 0.5f, 100.f);
    Frustum f = Frustum::fromMatrix(proj * view);
    struct Case {
        Vec3 centre;
        float half;
        bool visible;
    } cases[] = {
        {{0, 0, 10}, 0.5f, true},     // ahead
        {{0, 0, -10}, 0.5f, false},   // behind
        {{20, 0, 10}, 0.5f, false},   // far right
        {{-20, 0, 10}, 0.5f, false},  // far left
        {{0, 20, 10}, 0.5f, false},   // above
        {{0, 0, 150}, 0.5f, false},   // past the far plane
        {{0, 0, 0.1f}, 0.2f, false},  // before the near plane
        {{6, 0, 10}, 1.f, true},      // straddles the right plane
        {{0, 0, 0}, 5.f, true},       // around the camera
    };
    // At z = 10 the half width is 10 * tan(30°), about 5.77, so the box spanning x from 5 to 7
    // crosses the right plane.
    for (const auto& c : cases)
        EXPECT_EQ(f.intersects(c.centre - c.half, c.centre + c.half), c.visible)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
}

TEST(FrustumCulling, RotatedBoundsCoverTheMesh) {
    Mat4 m = glm::translate(Mat4(1), Vec3(10, 0, 0)) * glm::mat4_cast(eulerToQuat({0, 45, 0})) * glm::scale(Mat4(1), Vec3(2, 1, 1));
    Vec3 lo, hi;
    transformBounds(m, Vec3(-0.5f), Vec3(0.5f), lo, hi);
    for (const auto& p : Mesh::primitive("box")->positions) {
        Vec3 wp = Vec3(m * Vec4(p, 1));
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(wp, lo - 1e-4f)) && glm::all(glm::lessThanEqual(wp, hi + 1e-4f)));
    }
    // A 2 by 1 footprint turned by 45° spans (2 + 1) * sqrt(0.5), about 2.12, along x. A looser
    // box would pass the containment checks above but fail here.
    EXPECT_NEAR(hi.x - lo.x, 3 * std::sqrt(0.5f), 1e-4);
}

TEST(HeightFogAmount, DistanceHeightAndStrength) {
    HeightFog fog;
    fog.baseline = 0;
    fog.density = 0.05f;
    fog.heightFalloff = 0.5f;
    const Vec3 eye{0, 1, 0};
    EXPECT_FLOAT_EQ(fog.amountAt(eye, eye), 0.f);
    float near = fog.amountAt(eye, {0, 0, 5}), far = fog.amountAt(eye, {0, 0, 50});
    // The true distance from the eye is about 50.01, since the eye is one unit up; the difference
    // stays within the tolerance.
    EXPECT_NEAR(far, 1 - std::exp(-0.05f * 50.f), 1e-4);  // at the baseline: distance fog only
    EXPECT_GT(far, near);
    float high = fog.amountAt(eye, {0, 4, 50});
    EXPECT_NEAR(high, far * std::exp(-0.5f * 4.f), 1e-3);  // thinner above the baseline
    float below = fog.amountAt(eye, {0, -3, 50});  // under the baseline: full density
    EXPECT_NEAR(below, 1 - std::exp(-0.05f * glm::length(Vec3(0, -4, 50))), 1e-4);
    fog.startDistance = 60;
    // The point is nearer than the start distance of 60, so it gets no fog.
    EXPECT_FLOAT_EQ(fog.amountAt(eye, {0, 0, 50}), 0.f);
    fog.startDistance = 0;
    fog.color.a = 0.5f;
    // The colour's alpha scales the final amount, here from about 0.918 to 0.459.
    EXPECT_NEAR(fog.amountAt(eye, {0, 0, 50}), far * 0.5f, 1e-4);
}

TEST(HeightFogChoice, CameraOwnFogDecidesElseTheWorldFog) {
    WorldScope w;
    auto& cam = w->create("cam").addComponent<Camera>();
    auto& rw = RenderWorld::of(*w);
    EXPECT_EQ(rw.fogFor(&cam), nullptr);
    auto& sceneFog = w->create("fog").addComponent<HeightFog>();
    EXPECT_EQ(rw.fogFor(&cam), &sceneFog);
    auto& own = cam.gameObject().addComponent<HeightFog>();
    EXPECT_EQ(rw.fogFor(&cam), &own);
    own.setEnabled(false);  // the camera's fog toggle switches the fog off for that camera
    // The world fog is still active here, so the null result shows that a disabled fog on the
    // camera does not fall back to it.
    EXPECT_EQ(rw.fogFor(&cam), nullptr);
    sceneFog.gameObject().setActive(false);
    // The component is switched back on through a call by name, and with the world fog inactive
    // only the camera's own fog can be the answer.
    cam.gameObject().getComponent<HeightFog>()->call("On");
    EXPECT_EQ(rw.fogFor(&cam), &own);
}

}  // namespace
}  // namespace sb
