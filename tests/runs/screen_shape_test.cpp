// The game on phone screens taller than 16:9, with a notch: the 3D view grows in height (the same
// width is seen at the sides), the runner stays in the lower middle, and no HUD element reaches into the
// top inset or past the screen's edges. Frames are kept in the build folder (screen-shapes/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/overlay.h"
#include "engine/ui/ui.h"
#include "game/player/control_player.h"
#include "game/player/figure_animator.h"
#include "game/run/headless_run.h"
#include "support/run_frames.h"

namespace {

struct Shape {
    const char* name;
    int height;  // for a width of 540
    float safeTop;
};

// 9:16, 9:18, 9:19.5, 9:20; the taller ones with a notch.
const Shape kShapes[] = {{"9x16", 960, 0}, {"9x18", 1080, 40}, {"9x19.5", 1170, 60}, {"9x20", 1200, 72}};

struct Seen {
    support::RunnerPixels runner;
    support::Frame frame;
    float uiTop = 1e9f, uiBottom = -1e9f, uiLeft = 1e9f, uiRight = -1e9f;
    long uiVertices = 0;
};

Seen play(const Shape& s) {
    const support::RunFolder folder(std::filesystem::path("screen-shapes") / s.name);
    Seen seen;
    constexpr int kFrame = 150;
    RunOptions o;
    o.song = 3;
    o.seed = 5;
    o.maxSeconds = 2.6;
    o.framesDir = folder.path().string();
    o.frameEvery = kFrame;
    o.width = 540;
    o.height = s.height;
    o.safeAreaTop = s.safeTop;
    bool dressed = false;
    o.onStep = [&](std::int64_t frame) {
        if (ControlPlayer* player = ControlPlayer::Instance(); player && !dressed)
            if (auto* fig = player->gameObject().getComponentInChildren<FigureAnimator>(true)) {
                fig->followSkinSelect = false;
                fig->skinColors = {support::kRunnerTestColors};
                fig->applySkin(0);
                dressed = true;
            }
        if (frame != kFrame) return;
        const sb::UiDrawList& ui = sb::world().ext<sb::Ui>().drawList();
        for (const auto& v : ui.vertices) {
            if (!(v.color.a > 0.05f)) continue;
            ++seen.uiVertices;
            seen.uiTop = std::min(seen.uiTop, v.pos.y);
            seen.uiBottom = std::max(seen.uiBottom, v.pos.y);
            seen.uiLeft = std::min(seen.uiLeft, v.pos.x);
            seen.uiRight = std::max(seen.uiRight, v.pos.x);
        }
    };
    const RunSummary r = runHeadless(o);
    EXPECT_NE(r.cause, RunCause::Error) << toText(r);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", kFrame);
    EXPECT_TRUE(support::loadFrame(folder.path() / name, seen.frame)) << s.name;
    seen.runner = support::findRunner(seen.frame);
    // Kept for a look after the run (the folder is emptied at the next run only).
    std::filesystem::copy_file(folder.path() / name,
                               std::filesystem::path(SKYBEAT_BINARY_DIR) / "screen-shapes" / (std::string(s.name) + ".png"),
                               std::filesystem::copy_options::overwrite_existing);
    return seen;
}

TEST(ScreenShapes, TallerPhonesFillTheScreenAndKeepTheHudClearOfTheNotch) {
    std::vector<Seen> all;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        Seen seen = play(s);
        ASSERT_EQ(seen.frame.w, 540);
        ASSERT_EQ(seen.frame.h, s.height);
        EXPECT_GT(seen.frame.brightnessSpread(4), 60) << "a picture, not a blank frame";
        EXPECT_GT(seen.runner.count, 200) << "the runner is in view";
        EXPECT_GT(seen.runner.centreY, 0.45);
        EXPECT_LT(seen.runner.lowest, 0.98) << "the runner's feet are not cut";
        ASSERT_GT(seen.uiVertices, 0) << "the HUD is drawn";
        EXPECT_GE(seen.uiTop, s.safeTop - 0.5f) << "a HUD element reaches into the top inset";
        EXPECT_LE(seen.uiBottom, s.height + 0.5f);
        EXPECT_GE(seen.uiLeft, -0.5f);
        EXPECT_LE(seen.uiRight, 540.5f);
        all.push_back(std::move(seen));
    }
    // The sides are the same on every shape: the runner is as wide and as far across as on 9:16.
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_NEAR(all[i].runner.centreX, all[0].runner.centreX, 0.02) << kShapes[i].name;
        // Same width in view: the runner covers about as many pixels (its height in pixels is the same).
        EXPECT_NEAR(static_cast<double>(all[i].runner.count), static_cast<double>(all[0].runner.count),
                    0.25 * static_cast<double>(all[0].runner.count))
            << kShapes[i].name;
    }
}

}  // namespace
