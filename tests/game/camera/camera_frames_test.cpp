// The follow camera in a whole headless run of the gameplay scene: frames rendered offscreen at a few
// moments of the run, with the runner in the lower middle of each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "game/camera/camera_shake.h"
#include "game/camera/slow_motion.h"
#include "game/camera/smooth_camera.h"
#include "game/player/control_player.h"
#include "game/run/headless_run.h"
#include "support/run_frames.h"

namespace {

struct Moment {
    std::int64_t frame;
    sb::Vec3 viewport;  // of the runner's body: x, y from the top left, z the depth
    sb::Vec3 rootViewport;  // of the runner itself (what the camera follows; the body steers sideways)
    bool following;
};

TEST(CameraFrames, RunnerStaysInTheLowerMiddleOfTheFrame) {
    const support::RunFolder folder("camera_frames");
    const std::filesystem::path& out = folder.path();

    constexpr int kEvery = 180;  // a frame every 3 s
    std::vector<Moment> moments;
    bool addedCamera = false;
    RunOptions o;
    o.song = 3;
    o.seed = 11;
    o.autoplay = AutoplayMode::Win;
    o.maxSeconds = 16;
    o.framesDir = out.string();
    o.frameEvery = kEvery;
    o.onStep = [&](std::int64_t frame) {
        sb::Camera* cam = sb::Camera::main();
        ControlPlayer* player = ControlPlayer::Instance();
        if (!cam || !player || !player->Player) return;
        if (!SmoothCamera::Instance()) {
            // The scene has not taken the camera prefab's components yet: give its camera the same ones.
            addedCamera = true;
            auto& sc = cam->gameObject().addComponent<SmoothCamera>();
            sc.lookAt = &player->transform();
            sc.offSet = {0, 0.5f, -0.5f};
            cam->gameObject().addComponent<CameraShake>();
            cam->gameObject().addComponent<SlowMotion>();
            cam->transform().setEulerAngles({30.6f, 0, 0});
        }
        if (frame > 0 && frame % kEvery == 0 && std::getenv("CAMERA_FRAMES_DEBUG"))
            std::printf("frame %lld cam %f %f %f runner %f %f %f follow %d ss %f started %d\n", (long long)frame,
                        cam->transform().position().x, cam->transform().position().y, cam->transform().position().z,
                        player->transform().position().x, player->transform().position().y,
                        player->transform().position().z, SmoothCamera::Instance()->camFollow,
                        SmoothCamera::Instance()->smoothSpeed, SmoothCamera::Instance()->started());
        if (frame > 0 && frame % kEvery == 0)
            moments.push_back({frame, cam->worldToViewportPoint(player->Player->position()),
                               cam->worldToViewportPoint(player->transform().position()),
                               SmoothCamera::Instance() && SmoothCamera::Instance()->camFollow});
    };
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    if (addedCamera) std::printf("note: the gameplay scene has no SmoothCamera; the test added one\n");

    ASSERT_GE(moments.size(), 3u);
    for (const Moment& m : moments) {
        if (!m.following) continue;  // the win fly-around looks back at the runner from elsewhere
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        EXPECT_GT(m.viewport.z, 0) << "in front of the camera";
        // The camera takes part of the sideways steering: the body stays well inside the frame and
        // the followed root moves the other way from the middle.
        EXPECT_GT(m.viewport.x, 0.25f) << "steering keeps the body inside the middle of the frame";
        EXPECT_LT(m.viewport.x, 0.75f);
        EXPECT_LE((m.rootViewport.x - 0.5f) * (m.viewport.x - 0.5f), 0.001f) << "root and body on either side";
        EXPECT_GT(m.viewport.y, 0.5f) << "lower half";
        EXPECT_LT(m.viewport.y, 0.97f);
    }

    int pngs = 0;
    for (const auto& e : std::filesystem::directory_iterator(out))
        if (e.path().extension() == ".png") {
            ++pngs;
            support::Frame f;
            ASSERT_TRUE(support::loadFrame(e.path(), f)) << e.path();
            EXPECT_GT(f.brightnessSpread(8), 30) << e.path() << " is blank";
        }
    if (pngs == 0) GTEST_SKIP() << "no offscreen context here: positions checked, no frames written";
}

}  // namespace
