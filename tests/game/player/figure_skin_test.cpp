#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"
#include "game/player/figure_animator.h"

// The runner follows the selected character without reading the store every frame: a new selection,
// or a fresh store, still shows on the next frame.
TEST(FigureSkinTest, FollowsTheSelectionAndAFreshStore) {
    sb::ScopedPreferences prefs;
    sb::WorldScope w;
    PlayerPrefsController::SkinSelect(1);
    auto& go = w->create("runner");
    auto& fig = go.addComponent<FigureAnimator>();
    fig.skinColors = {"#ff0000 #00ff00 #0000ff", "#111111 #222222 #333333", "#444444 #555555 #666666"};
    w->step(1.0 / 60);
    EXPECT_EQ(fig.skinShown(), 1);

    PlayerPrefsController::SkinSelect(2);
    w->step(1.0 / 60);
    EXPECT_EQ(fig.skinShown(), 2);
    w->step(1.0 / 60);
    EXPECT_EQ(fig.skinShown(), 2);

    {
        sb::ScopedPreferences fresh;  // skinSelect absent: 0
        w->step(1.0 / 60);
        EXPECT_EQ(fig.skinShown(), 0);
    }
    w->step(1.0 / 60);
    EXPECT_EQ(fig.skinShown(), 2) << "back on the first store";
}
