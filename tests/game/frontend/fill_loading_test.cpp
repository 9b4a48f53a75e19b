// The gameplay scene's loading panel: the stepping instance counts 0 % to 100 % and then loads the
// scene Util::sceneLoad names; the other instance only keeps the runner icon on the bar's edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/core/util.h"
#include "game/frontend/fill_loading.h"

namespace {

constexpr double kStep = 1.0 / 60;

struct Panel {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    sb::Image* bar = nullptr;
    sb::RectTransform* run = nullptr;
    sb::Text* text = nullptr;
    FillLoading* loading = nullptr;

    explicit Panel(bool drivesScene) {
        Util::resetForTests();
        // Scene 1 is what the panel is asked to load; scene 2 is there to show it loads no other.
        world->registerScene(1, "menu", [](sb::Scene&) {
            sb::world().create("MenuRoot");
            return true;
        });
        world->registerScene(2, "gameplay", [](sb::Scene&) {
            sb::world().create("GameplayRoot");
            return true;
        });
        sb::GameObject& panel = world->create("PanelLoading");
        sb::GameObject& fill = world->create("Fill", &panel.transform());
        bar = &fill.addComponent<sb::Image>();
        bar->type = sb::ImageType::Filled;
        bar->fillAmount = 0.7f;  // start() empties it
        sb::GameObject& icon = world->create("Run", &fill.transform());
        run = &icon.addComponent<sb::RectTransform>();
        run->setAnchors({0.25f, 0.2f}, {0.25f, 0.8f});
        text = &world->create("Text", &panel.transform()).addComponent<sb::Text>();
        text->setText("Loading...");
        loading = &panel.addComponent<FillLoading>();
        loading->checkLoadScenceGamePlay = drivesScene;
        loading->imgLoad = bar;
        loading->posRun = run;
        loading->txtPersentLoad = text;
    }
    void step() { world->step(kStep); }
};

TEST(FillLoading, CountsToAHundredThenLoadsTheSceneItIsAskedFor) {
    Panel p(true);
    Util::sceneLoad = 1;
    sb::Ref<FillLoading> panel(p.loading);
    std::vector<std::string> shown;
    float fillAtLoad = -1;
    double loadedAt = -1;
    for (int frame = 0; frame < 600 && loadedAt < 0; ++frame) {
        const float fillBefore = panel ? p.bar->fillAmount : -1;
        p.step();
        if (!panel) {  // the panel went with its scene
            fillAtLoad = fillBefore;
            loadedAt = p.world->clock().time();
            break;
        }
        const std::string t = p.text->text;
        if (t != "Loading..." && (shown.empty() || shown.back() != t)) shown.push_back(t);
        EXPECT_FLOAT_EQ(p.run->anchorMin.x, 0.25f) << "the stepping instance leaves the icon alone";
    }
    ASSERT_GE(loadedAt, 0) << "no scene was loaded";
    ASSERT_EQ(shown.size(), 101u);
    for (int k = 0; k <= 100; ++k) EXPECT_EQ(shown[static_cast<std::size_t>(k)], std::to_string(k) + "%");
    // The last 0.1 s fill tween may still be finishing when the last step's wait ends.
    EXPECT_GT(fillAtLoad, 0.98f) << "the bar is full before the scene changes";
    EXPECT_NE(p.world->find("MenuRoot"), nullptr);
    EXPECT_EQ(p.world->find("GameplayRoot"), nullptr);
    // 101 steps of 0.01 to 0.03 s, each wait lasting one or two frames, and one more wait before the load.
    EXPECT_GT(loadedAt, 102 * kStep - 1e-9);
    EXPECT_LT(loadedAt, 102 * 2 * kStep + 3 * kStep);
}

TEST(FillLoading, WithTheFlagClearOnlyKeepsTheIconOnTheFill) {
    Panel p(false);
    p.step();
    EXPECT_FLOAT_EQ(p.bar->fillAmount, 0) << "emptied when started";
    EXPECT_FLOAT_EQ(p.run->anchorMin.x, 0);
    for (float fill : {0.4f, 1.f}) {
        p.bar->setFillAmount(fill);
        p.step();
        EXPECT_FLOAT_EQ(p.run->anchorMin.x, fill);
        EXPECT_FLOAT_EQ(p.run->anchorMax.x, fill);
        EXPECT_FLOAT_EQ(p.run->anchorMin.y, 0.2f) << "the icon keeps its height";
        EXPECT_FLOAT_EQ(p.run->anchorMax.y, 0.8f);
    }
    for (int frame = 0; frame < 300; ++frame) p.step();
    EXPECT_EQ(p.text->text, "Loading...");
    EXPECT_EQ(p.loading->persent, 0);
    EXPECT_FALSE(p.world->sceneLoadPending());
    EXPECT_NE(p.world->find("PanelLoading"), nullptr);
}

TEST(FillLoading, ASceneThatDoesNotExistIsAnErrorAndThePanelStays) {
    Panel p(true);
    Util::sceneLoad = 7;
    sb::log::Capture log;
    for (int frame = 0; frame < 600; ++frame) p.step();
    EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "FillLoading: there is no scene 7 to load"));
    EXPECT_NE(p.world->find("PanelLoading"), nullptr);
    EXPECT_EQ(p.text->text, "100%");
}

}  // namespace
