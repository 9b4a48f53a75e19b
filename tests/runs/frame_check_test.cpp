// Frames over a whole seeded run that dies, continues and wins, checked as a player would see them:
// no frame almost one colour, the runner inside the frame while the camera follows it, the HUD's
// text readable against what is behind it, and the camera never inside a model. Chases, step by step:
// no police figure stands between the camera and the runner's chest or head.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/camera/smooth_camera.h"
#include "game/player/control_player.h"
#include "game/police/cop_controller.h"
#include "game/run/headless_run.h"
#include "game/ui/ui_game_play_controller.h"
#include "support/frame_rules.h"
#include "support/run_frames.h"

namespace {

struct Moment {
    bool following = false;
    bool runnerInFrame = true;
    std::string hiddenBy;  // the police figure between the camera and the runner, if any
    std::string cameraInside;  // the model the camera is inside, if any
    std::vector<support::ShownText> texts;
};

// Whether the segment a-b passes through the box (end points excluded).
bool segmentHitsBox(const sb::Vec3& a, const sb::Vec3& b, const sb::Vec3& lo, const sb::Vec3& hi) {
    float t0 = 0, t1 = 0.999f;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        if (std::abs(d) < 1e-7f) {
            if (a[i] < lo[i] || a[i] > hi[i]) return false;
            continue;
        }
        float u = (lo[i] - a[i]) / d, v = (hi[i] - a[i]) / d;
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

// The police whose figure (any part of it) is on the line from the eye to the runner's chest or head.
std::string policeHiding(const sb::Vec3& eye, const sb::Vec3& body) {
    for (sb::GameObject* go : sb::world().allObjects()) {
        if (!go || go->destroyed() || !go->activeInHierarchy() || !go->getComponent<CopController>()) continue;
        sb::Transform* figure = go->transform().find("Figure");
        sb::GameObject& root = figure ? figure->gameObject() : *go;
        for (auto* mr : root.getComponentsInChildren<sb::MeshRenderer>()) {
            sb::Vec3 lo, hi;
            mr->worldBounds(lo, hi);
            for (float up : {0.24f, 0.36f})
                if (segmentHitsBox(eye, body + sb::Vec3(0, up, 0), lo, hi)) return go->name;
        }
    }
    return {};
}

TEST(FrameCheck, AWholeRunThatDiesContinuesAndWinsReads) {
    const support::RunFolder folder("frame_check");
    const std::filesystem::path& out = folder.path();
    constexpr int kEvery = 45;
    std::map<std::int64_t, Moment> moments;
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.autoplay = AutoplayMode::Fail;
    o.continueAnswer = ContinueAnswer::Accept;
    o.maxContinues = 1;
    o.framesDir = out.string();
    o.frameEvery = kEvery;
    o.onStep = [&](std::int64_t frame) {
        if (frame <= 0 || frame % kEvery != 0) return;
        Moment m;
        sb::Camera* cam = sb::Camera::main();
        ControlPlayer* player = ControlPlayer::Instance();
        SmoothCamera* follow = SmoothCamera::Instance();
        if (cam && player && player->Player && follow) {
            m.following = follow->camFollow && player->_isLive;
            if (m.following) {
                const sb::Vec3 body = player->Player->position();
                for (const sb::Vec3& d : {sb::Vec3(-0.07f, 0.02f, 0), sb::Vec3(0.07f, 0.02f, 0), sb::Vec3(0, 0.4f, 0)}) {
                    const sb::Vec3 v = cam->worldToViewportPoint(body + d);
                    if (v.z <= 0 || v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) m.runnerInFrame = false;
                }
                m.hiddenBy = policeHiding(cam->transform().position(), body);
            }
            const sb::Vec3 eye = cam->transform().position();
            for (sb::GameObject* go : sb::world().allObjects()) {
                if (!go || go->destroyed() || !go->activeInHierarchy()) continue;
                auto* mr = go->getComponent<sb::MeshRenderer>();
                if (!mr || !mr->enabled()) continue;
                sb::Vec3 lo, hi;
                mr->worldBounds(lo, hi);
                const float e = 0.01f;
                if (eye.x > lo.x + e && eye.x < hi.x - e && eye.y > lo.y + e && eye.y < hi.y - e && eye.z > lo.z + e &&
                    eye.z < hi.z - e)
                    m.cameraInside = go->name;
            }
        }
        if (UIGamePlayController* ui = UIGamePlayController::Instance()) {
            sb::Transform* hud = &ui->transform().root();
            m.texts = support::shownTexts([hud](sb::GameObject& go) { return &go.transform().root() == hud; });
        }
        moments[frame] = m;
    };
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.outcome, RunOutcome::Won);
    EXPECT_GE(s.continues, 1);
    EXPECT_GE(s.sounds.size(), 8u) << "different sound effects played";
    for (const char* name : {"jump", "land", "star", "hit", "continue", "win", "click"})
        EXPECT_TRUE(s.sounds.count(name)) << name << " never played";

    int frames = 0;
    for (const auto& [frame, m] : moments) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
        support::Frame img;
        if (!support::loadFrame(out / name, img)) continue;
        ++frames;
        SCOPED_TRACE(name);
        EXPECT_LT(support::topColourShare(img), 0.9) << "the frame is almost one colour";
        if (m.following) {
            EXPECT_TRUE(m.runnerInFrame) << "the runner is not fully inside the frame";
            EXPECT_TRUE(m.hiddenBy.empty()) << m.hiddenBy << " stands between the camera and the runner";
        }
        EXPECT_TRUE(m.cameraInside.empty()) << "the camera is inside " << m.cameraInside;
        for (const support::ShownText& t : m.texts) {
            long behind = 0, ink = 0;
            const double c = support::textContrast(img, t, behind, ink);
            if (behind < 20) continue;  // the text fills its box: nothing behind it to compare
            if (ink < 10) continue;     // covered: a dialog or its shade is over it
            EXPECT_GE(c, 3.0) << "text " << t.name << " has contrast " << c << " against what is behind it";
        }
    }
    if (frames == 0) GTEST_SKIP() << "no offscreen context here: no frames written";
}

// Every step of chase runs (no frames written: the check is the camera's line of sight): the piece that
// is all chases, and a mixed level where the runner jumps down off roofs with the police behind it.
TEST(FrameCheck, NoPoliceStandsBetweenTheCameraAndTheRunner) {
    struct Case {
        int song, seed, level, piece;
        AutoplayMode mode;
    };
    const Case cases[] = {
        {1, 1, 6, 0, AutoplayMode::Win},   {7, 1, 9, 0, AutoplayMode::Win}, {1, 1, -1, 19, AutoplayMode::Win},
        {5, 1, -1, 19, AutoplayMode::Win}, {9, 2, -1, 19, AutoplayMode::Fail},
    };
    for (const Case& c : cases) {
        const support::RunFolder folder("frame_check_chase");
        SCOPED_TRACE("song " + std::to_string(c.song) + " seed " + std::to_string(c.seed) + " level " +
                     std::to_string(c.level) + " piece " + std::to_string(c.piece));
        RunOptions o;
        o.song = c.song;
        o.seed = static_cast<std::uint64_t>(c.seed);
        if (c.level >= 0) o.level = c.level;
        o.piece = c.piece;
        o.autoplay = c.mode;
        o.continueAnswer = ContinueAnswer::Accept;
        o.maxContinues = 1;
        int chaseSteps = 0, hidden = 0;
        std::string first;
        o.onStep = [&](std::int64_t frame) {
            sb::Camera* cam = sb::Camera::main();
            ControlPlayer* player = ControlPlayer::Instance();
            SmoothCamera* follow = SmoothCamera::Instance();
            if (!cam || !player || !player->Player || !follow || !follow->camFollow || !player->_isLive) return;
            std::vector<police::FigureBox> boxes;
            police::figureBoxes(boxes);
            if (boxes.empty()) return;
            ++chaseSteps;
            const std::string who = policeHiding(cam->transform().position(), player->Player->position());
            if (who.empty()) return;
            if (hidden++ == 0) first = who + " at step " + std::to_string(frame);
        };
        const RunSummary s = runHeadless(o);
        ASSERT_TRUE(s.error.empty()) << s.error;
        ASSERT_GT(s.actions.count("ManagerCop"), 0u) << "no chase ran";
        EXPECT_GT(chaseSteps, 0);
        EXPECT_EQ(hidden, 0) << "a police hid the runner on " << hidden << " of " << chaseSteps
                             << " chase steps, first " << first;
    }
}

}  // namespace
