#pragma once
// The parachute platform follows the parachute's upgrade level: a longer glide (one second per level)
// and its landing objects moved further along z.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

class GetInfoAnimation;

class UpgrateItemNhayDu : public sb::ComponentOf<UpgrateItemNhayDu> {
public:
    static constexpr const char* kTypeName = "UpgrateItemNhayDu";
    std::vector<sb::Ref<sb::GameObject>> gameObjects;
    sb::Ref<GetInfoAnimation> infoAnimation;
    float timeAmim = 7.3f;  // seconds of the glide at level 0
    int levelNhaydu = 0;  // the level the landing's place was last set for
    static constexpr int kItem = 2;  // the parachute's upgrade item (it also times the glide)

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void upgrateItemNhaydu();
};

class UpgrateItemTemplates : public sb::ComponentOf<UpgrateItemTemplates> {
public:
    static constexpr const char* kTypeName = "UpgrateItemTemplates";
    sb::Ref<sb::GameObject> platformDu;

    void reflect(sb::Fields& f) override;
    void start() override;
};
