// Completion and stars after a run: the replay panel ranks (and stores the best rank), the other panel
// lights stars by its own thresholds, and the real results panels are wired to do both.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/render/star_burst.h"
#include "engine/render/texture.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/load_persent.h"
#include "game/ui/ui_game_play_controller.h"
#include "tests/game/ui/ui_fixture.h"

namespace {

// Activates a results panel and reads back its stars, text, bursts, log lines and stored rank. The
// first half wires a LoadPersent by hand: StarPanel builds the panel inactive, and show() sets the
// progress before turning it on, since activation is what makes the component read it.
// checkPanelReplay chooses between two scales: a progress of 0.995 is still rank 2, while the
// third star lights from 0.99. The second half plays a run to GameOver() through the fixture's
// interface and finds the real panels' children by name.
sb::AssetRef<sb::Sprite> spriteRef() { return {sb::Sprite::of(sb::Texture::solid({1, 1, 1, 1})), {}}; }

// A results panel with three star images (and a fourth child that is no star), its star effect and
// the interface whose progress it reads.
struct StarPanel {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    UIGamePlayController* ui = nullptr;
    sb::GameObject* panel = nullptr;
    sb::Image* stars[3] = {};
    sb::Text* text = nullptr;
    sb::StarBurst* burst = nullptr;
    LoadPersent* lp = nullptr;
    // Both sprites are the same white pixel, so litStars() tells them apart by pointer; that needs
    // two separate calls of spriteRef().
    sb::AssetRef<sb::Sprite> lit = spriteRef(), unlit = spriteRef();

    explicit StarPanel(bool replay) {
        Util::resetForTests();
        ui = &world->create("UI").addComponent<UIGamePlayController>();
        panel = &world->create("Panel");
        // Off before any component is added, so that LoadPersent does not run until show() turns
        // the panel on with its fields wired.
        panel->setActive(false);
        sb::GameObject& group = world->create("Stars", &panel->transform());
        for (auto*& s : stars) s = &world->create("Star", &group.transform()).addComponent<sb::Image>();
        world->create("Label", &group.transform());
        text = &world->create("Text", &panel->transform()).addComponent<sb::Text>();
        burst = &world->create("Burst", &panel->transform()).addComponent<sb::StarBurst>();
        burst->interval = 0;
        lp = &panel->addComponent<LoadPersent>();
        lp->checkPanelReplay = replay;
        lp->txtPersent = text;
        lp->starEff = burst;
        lp->groupPoint = &group;
        lp->spStarLoad = lit;
        lp->spStarNoLoad = unlit;
    }
    // The panel shows after a run that reached `progress`.
    void show(float progress) {
        // A second showing needs the panel off first: activating a panel that is already active
        // changes nothing, and the old stars would stay.
        panel->setActive(false);
        ui->fillPersent = progress;
        panel->setActive(true);
    }
    int litStars() const {
        int n = 0;
        for (auto* s : stars) {
            EXPECT_TRUE(s->sprite.get() == lit.get() || s->sprite.get() == unlit.get());
            n += s->sprite.get() == lit.get();
        }
        return n;
    }
    // Pending bursts count too, because no frame is stepped after show(); the sum is what the
    // panel asked for, however many have gone off.
    int burstsAsked() const { return burst->burstsPlayed() + burst->burstsPending(); }
};

TEST(LoadPersent, ReplayPanelRanksTheRunAndKeepsTheBestRank) {
    // The rank comes from the run and is stored if it beats the old one: 0.5 with 1 stored plays
    // two bursts and stores 2, while 0.3 with 3 stored plays one and leaves the 3. The digit in
    // the log line's name is the run's rank as well.
    struct Case {
        float progress;
        int stored;  // rank stored before the run
        int rank;
        int storedAfter;
        const char* log;
        const char* text;
    } cases[] = {
        {0.f, 0, 1, 1, "persent1 = 0", "0% COMPLETED"},
        {0.3f, 0, 1, 1, "persent1 = 0.3", "30% COMPLETED"},
        {0.5f, 1, 2, 2, "persent2 = 0.5", "50% COMPLETED"},
        {0.995f, 0, 2, 2, "persent2 = 0.995", "100% COMPLETED"},  // rounded as shown, still rank 2
        {1.f, 2, 3, 3, "persent3 = 1", "100% COMPLETED"},
        {0.3f, 3, 1, 3, "persent1 = 0.3", "30% COMPLETED"},  // a worse run keeps the stored 3
    };
    for (const Case& c : cases) {
        StarPanel p(true);
        PlayerPrefsController::MusicPlay(4);
        if (c.stored) PlayerPrefsController::setRankMusic(4, c.stored);
        sb::log::Capture log;
        p.show(c.progress);
        EXPECT_EQ(p.burstsAsked(), c.rank) << c.progress;
        EXPECT_EQ(PlayerPrefsController::getRankMusic(4), c.storedAfter) << c.progress;
        EXPECT_EQ(PlayerPrefsController::getRankMusic(0), 0) << "only the song played is ranked";
        EXPECT_TRUE(log.contains(c.log)) << c.log;
        EXPECT_EQ(p.text->text, c.text);
        EXPECT_EQ(p.litStars(), 0) << "the replay panel leaves its stars unlit";
        EXPECT_FLOAT_EQ(p.lp->persent, c.progress);
    }
}

TEST(LoadPersent, OtherPanelLightsStarsByItsOwnThresholds) {
    // The values sit on both sides of two thresholds: 0.49 and 0.5 for the second star, 0.989 and
    // 0.99 for the third. The first star's lies above 0 and no higher than 0.3.
    struct Case {
        float progress;
        int lit;
    } cases[] = {{0.f, 0}, {0.3f, 1}, {0.49f, 1}, {0.5f, 2}, {0.6f, 2}, {0.989f, 2}, {0.99f, 3}, {1.f, 3}};
    for (const Case& c : cases) {
        StarPanel p(false);
        sb::log::Capture log;
        p.show(c.progress);
        EXPECT_EQ(p.litStars(), c.lit) << c.progress;
        EXPECT_EQ(p.burstsAsked(), 0) << "only the replay panel plays the effect";
        EXPECT_EQ(PlayerPrefsController::getRankMusic(PlayerPrefsController::MusicPlay()), 0) << "nor stores a rank";
        EXPECT_TRUE(log.contains("persent = ")) << c.progress;
    }
}

TEST(LoadPersent, ShowingAgainStartsFromUnlitStarsAndAFreshEffect) {
    StarPanel p(false);
    p.show(1.f);
    EXPECT_EQ(p.litStars(), 3);
    p.show(0.3f);
    EXPECT_EQ(p.litStars(), 1);
    EXPECT_EQ(p.text->text, "30% COMPLETED");

    StarPanel r(true);
    r.show(1.f);
    EXPECT_EQ(r.burstsAsked(), 3);
    // Three bursts are still counted from the first showing here; a result of 4 would mean the new
    // one was added to them.
    r.show(0.3f);
    EXPECT_EQ(r.burstsAsked(), 1) << "the last showing's bursts were reset";
}

TEST(LoadPersent, WithoutArtLitAndUnlitStarsStillDiffer) {
    StarPanel p(false);
    p.lp->spStarLoad = {};
    p.lp->spStarNoLoad = {};
    // 0.6 lights two stars, so stars 0 and 1 show the lit sprite and star 2 the unlit one.
    p.show(0.6f);
    ASSERT_TRUE(p.stars[0]->sprite && p.stars[2]->sprite);
    const sb::Texture& lit = *p.stars[0]->sprite->texture;
    const sb::Texture& unlit = *p.stars[2]->sprite->texture;
    const sb::Color a = lit.pixel(lit.width / 2, lit.height / 2), b = unlit.pixel(unlit.width / 2, unlit.height / 2);
    EXPECT_GT(a.r - a.b, 0.5f) << "lit: gold";
    EXPECT_LT(std::abs(b.r - b.b), 0.15f) << "unlit: grey";
    EXPECT_EQ(p.stars[1]->sprite.get(), p.stars[0]->sprite.get());
}

// With no UIGamePlayController in the world, the component falls back on its own persent field and
// logs a warning. Stars and effect are left unset as well, so activation has to work with the text
// alone.
TEST(LoadPersent, WithoutTheInterfaceItShowsItsOwnValue) {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    sb::GameObject& panel = world->create("Panel");
    panel.setActive(false);
    auto& lp = panel.addComponent<LoadPersent>();
    auto& text = world->create("Text", &panel.transform()).addComponent<sb::Text>();
    lp.txtPersent = &text;
    lp.persent = 0.25f;
    sb::log::Capture log;
    panel.setActive(true);
    EXPECT_EQ(text.text, "25% COMPLETED");
    EXPECT_TRUE(log.containsAt(sb::log::Level::Warning, "LoadPersent: no UIGamePlayController"));
}

// ---- the real panels ----

using ResultPanels = UiFixture;

// Searches depth first below go, testing each child before that child's descendants, and returns
// the first match or null. The object go itself is not tested.
sb::GameObject* childNamed(sb::GameObject& go, const std::string& name) {
    for (int i = 0; i < go.transform().childCount(); ++i) {
        sb::GameObject& c = go.transform().child(i).gameObject();
        if (c.name == name) return &c;
        if (sb::GameObject* g = childNamed(c, name)) return g;
    }
    return nullptr;
}

// Lit stars in the panel's star row: the lit ones are gold.
int goldStars(sb::GameObject& panel) {
    sb::GameObject* row = childNamed(panel, "Stars");
    EXPECT_NE(row, nullptr);
    // ASSERT_ cannot be used in a function that returns a value, so the failure is recorded above
    // and -1 returned, a count no caller expects.
    if (!row) return -1;
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        auto* img = row->transform().child(i).gameObject().getComponent<sb::Image>();
        EXPECT_TRUE(img && img->sprite);
        if (!img || !img->sprite) continue;
        const sb::Texture& t = *img->sprite->texture;
        const sb::Color c = t.pixel(t.width / 2, t.height / 2);
        n += c.r - c.b > 0.5f;
    }
    return n;
}

sb::Text* textNamed(sb::GameObject& panel, const char* name) {
    sb::GameObject* go = childNamed(panel, name);
    return go ? go->getComponent<sb::Text>() : nullptr;
}

TEST_F(ResultPanels, ALossAtNinetyNineAndAHalfShowsThreeStarsButStoresRankTwo) {
    // With this preference set GameOver() opens panelReplay_AD; without it, as in the next test,
    // panelTutorialFree.
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    build(3);
    ui->PanelStart_Click();
    // Set before GameOver(), because the panel reads the progress as it is shown. 0.995 passes the
    // 0.99 star threshold but falls short of rank 3, hence three stars beside two bursts.
    ui->fillPersent = 0.995f;
    ui->GameOver();
    ASSERT_TRUE(shown(ui->panelReplay_AD));
    EXPECT_EQ(goldStars(*ui->panelReplay_AD), 3);
    EXPECT_EQ(PlayerPrefsController::getRankMusic(3), 2);
    sb::Text* t = textNamed(*ui->panelReplay_AD, "TxtPersent");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "100% COMPLETED");
    auto* burst = childNamed(*ui->panelReplay_AD, "StarEff")->getComponent<sb::StarBurst>();
    ASSERT_NE(burst, nullptr);
    // burstsPlayed() leaves out pending bursts, so frames have to pass until both have gone off.
    step(60);
    EXPECT_EQ(burst->burstsPlayed(), 2);
}

TEST_F(ResultPanels, TheFirstResultsScreenLightsStarsAndStoresNoRank) {
    build(3);
    ui->PanelStart_Click();
    ui->fillPersent = 0.6f;
    ui->GameOver();
    ASSERT_TRUE(shown(ui->panelTutorialFree));
    EXPECT_EQ(goldStars(*ui->panelTutorialFree), 2);
    sb::Text* t = textNamed(*ui->panelTutorialFree, "TxtPersent");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "60% COMPLETED");
    EXPECT_EQ(PlayerPrefsController::getRankMusic(3), 0);
}

TEST_F(ResultPanels, ReplayGoesThroughTheLoadingBarIntoANewRun) {
    world->registerScene(2, "gameplay", [](sb::Scene&) {
        sb::world().create("NextRun");
        return true;
    });
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    build(3);
    ui->PanelStart_Click();
    ui->fillPersent = 1;
    ui->GameOver();
    sb::GameObject* replay = childNamed(*ui->panelReplay_AD, "BtnReplay");
    ASSERT_NE(replay, nullptr);
    // The Ref turns false once the panel is destroyed with its scene. The raw pointers taken from
    // the panel below must not be read after that.
    sb::Ref<sb::GameObject> loading = ui->panelLoading;
    tap(*replay);
    ASSERT_TRUE(shown(loading));
    EXPECT_FALSE(shown(ui->panelReplay_AD));
    sb::Image* fill = childNamed(*loading, "Fill")->getComponent<sb::Image>();
    sb::RectTransform* run = childNamed(*loading, "Run")->getComponent<sb::RectTransform>();
    sb::Text* persent = textNamed(*loading, "TxtPersentLoad");
    ASSERT_TRUE(fill && run && persent);
    // With loading steps of 0.01 to 0.03 s, each taking one or two frames at 60 a second, the
    // count needs about 1.7 to 3.5 s. One second is too soon to finish, with some 30 to 60 steps
    // done, and four seconds in all are enough.
    seconds(1);
    ASSERT_TRUE(loading) << "still loading after 1 s";
    EXPECT_GT(fill->fillAmount, 0.2f);
    EXPECT_LT(fill->fillAmount, 1.f);
    EXPECT_FLOAT_EQ(run->anchorMin.x, fill->fillAmount) << "the runner rides the bar";
    EXPECT_NE(persent->text, "0%");
    seconds(3);
    EXPECT_FALSE(loading) << "the gameplay scene replaced the panel";
    EXPECT_NE(world->find("NextRun"), nullptr);
}

}  // namespace
