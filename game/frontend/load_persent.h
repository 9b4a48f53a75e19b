#pragma once
// Completion and stars of a results panel, set each time the panel shows, from the run's progress
// (`UIGamePlayController::fillPersent`). The replay panel variant (`checkPanelReplay`) plays the rank
// on the star effect and stores it for the song (the best rank is kept); the other variant lights the
// first stars of `groupPoint`. Both thresholds are the game's: 99.5 % lights three stars but ranks 2.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/star_burst.h"
#include "engine/render/texture.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class LoadPersent : public sb::ComponentOf<LoadPersent> {
public:
    static constexpr const char* kTypeName = "LoadPersent";

    sb::Ref<sb::Image> imgLoad;
    sb::Ref<sb::Text> txtPersent;            // may be absent
    float persent = 0;                       // 0..1
    bool checkPanelReplay = false;
    sb::Ref<sb::StarBurst> starEff;
    // Without art the stars are drawn star-shaped in gold (lit) and grey (unlit).
    sb::AssetRef<sb::Sprite> spStarLoad;
    sb::AssetRef<sb::Sprite> spStarNoLoad;
    sb::Ref<sb::GameObject> groupPoint;      // its first three children are the star images; may be absent

    // Builds the generated stars now, with the scene, rather than on the first results frame.
    LoadPersent();

    void reflect(sb::Fields& f) override;
    void onEnable() override;

    // Rank stored from the replay panel: 1 below 0.5, 2 below 1, else 3.
    static std::int32_t rankOf(float persent);
    // Stars lit on the other panel: 0 at or below 0, 1 below 0.5, 2 below 0.99, else 3.
    static std::int32_t starsLit(float persent);
    // persent x 100 as "{0:0}% COMPLETED" (rounded half away from zero).
    static std::string completedText(float persent);

private:
    void giveSprite(sb::GameObject& star, bool lit);
};
