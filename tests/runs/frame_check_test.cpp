// Frames over a whole seeded run that dies, continues and wins, checked as a player would see them:
// no frame almost one colour, the runner inside the frame while the camera follows it, the HUD's
// text readable against what is behind it, and the camera never inside a model.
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
#include "game/run/headless_run.h"
#include "game/ui/ui_game_play_controller.h"
#include "support/run_frames.h"

namespace {

using support::Rgb;

struct HudText {
    std::string name;
    float x0, y0, x1, y1;  // screen pixels
    Rgb colour;
};

struct Moment {
    bool following = false;
    bool runnerInFrame = true;
    std::string cameraInside;  // the model the camera is inside, if any
    std::vector<HudText> texts;
};

double luminance(const Rgb& c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The share of the frame taken by its most common colour (channels in steps of 16).
double topColourShare(const support::Frame& f) {
    std::map<int, long> bins;
    for (const Rgb& p : f.px) ++bins[(p.r / 16) << 8 | (p.g / 16) << 4 | (p.b / 16)];
    long top = 0;
    for (const auto& [bin, n] : bins) top = std::max(top, n);
    return static_cast<double>(top) / static_cast<double>(f.px.size());
}

// What is behind a text: the pixels of its box that are far from the text's own colour. The text
// must stand out from the mean of them.
double textContrast(const support::Frame& f, const HudText& t, long& behind) {
    double sum = 0;
    behind = 0;
    const int x0 = std::clamp(static_cast<int>(t.x0), 0, f.w - 1), x1 = std::clamp(static_cast<int>(t.x1), 0, f.w);
    const int y0 = std::clamp(static_cast<int>(t.y0), 0, f.h - 1), y1 = std::clamp(static_cast<int>(t.y1), 0, f.h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb& p = f.at(x, y);
            if (std::abs(p.r - t.colour.r) + std::abs(p.g - t.colour.g) + std::abs(p.b - t.colour.b) < 120) continue;
            sum += luminance(p);
            ++behind;
        }
    if (behind == 0) return 21;
    return contrast(luminance(t.colour), sum / static_cast<double>(behind));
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
            for (sb::GameObject* go : sb::world().allObjects()) {
                if (!go || go->destroyed() || !go->activeInHierarchy()) continue;
                auto* text = go->getComponent<sb::Text>();
                auto* rt = go->getComponent<sb::RectTransform>();
                if (!text || !rt || text->text.empty() || text->color.a < 0.95f) continue;
                if (&go->transform().root() != &ui->transform().root()) continue;
                const sb::Vec4 b = rt->screenBounds();
                m.texts.push_back({go->name, b.x, b.y, b.z, b.w,
                                   Rgb{static_cast<int>(text->color.r * 255), static_cast<int>(text->color.g * 255),
                                       static_cast<int>(text->color.b * 255)}});
            }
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
        EXPECT_LT(topColourShare(img), 0.9) << "the frame is almost one colour";
        if (m.following) {
            EXPECT_TRUE(m.runnerInFrame) << "the runner is not fully inside the frame";
        }
        EXPECT_TRUE(m.cameraInside.empty()) << "the camera is inside " << m.cameraInside;
        for (const HudText& t : m.texts) {
            long behind = 0;
            const double c = textContrast(img, t, behind);
            if (behind < 20) continue;  // the text fills its box: nothing behind it to compare
            EXPECT_GE(c, 3.0) << "text " << t.name << " has contrast " << c << " against what is behind it";
        }
    }
    if (frames == 0) GTEST_SKIP() << "no offscreen context here: no frames written";
}

}  // namespace
