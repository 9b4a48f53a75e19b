#include "game/props/upgrate_item.h"

#include "engine/base/log.h"
#include "game/core/player_prefs_controller.h"
#include "game/level/get_info_animation.h"

void UpgrateItemNhayDu::reflect(sb::Fields& f) {
    f.field("gameObjects", gameObjects);
    f.field("infoAnimation", infoAnimation);
    f.field("timeAmim", timeAmim);
    f.field("levelNhaydu", levelNhaydu);
}

void UpgrateItemNhayDu::operations(sb::Operations& ops) {
    ops.add("upgrateItemNhaydu", [this] { upgrateItemNhaydu(); });
}

// The glide reads the level of the parachute item, so the platform does too: with two items the glide
// and the platform's length would differ whenever their levels did, and every landing after it would
// be off the beat. The landing moves one unit (a second of running) per level, from where the level
// last applied left it, so applying the same level again leaves it where it is.
void UpgrateItemNhayDu::upgrateItemNhaydu() {
    int a = PlayerPrefsController::getItemUpgrade(kItem);
    const float shift = static_cast<float>(a - levelNhaydu);
    levelNhaydu = a;
    if (infoAnimation) infoAnimation->timeAnim = timeAmim + static_cast<float>(a);
    for (auto& go : gameObjects) {
        if (!go) continue;
        sb::Transform& t = go->transform();
        t.setPosition(t.position() + sb::Vec3(0, 0, shift));
    }
}

void UpgrateItemTemplates::reflect(sb::Fields& f) { f.field("platformDu", platformDu); }

void UpgrateItemTemplates::start() {
    if (!platformDu) return;
    // The platform is usually a template, which is never woken: look among inactive objects too.
    if (auto* up = platformDu->getComponentInChildren<UpgrateItemNhayDu>(true)) up->upgrateItemNhaydu();
    else sb::log::error("UpgrateItemTemplates: " + platformDu->name + " has no UpgrateItemNhayDu");
}
