// The runner's pickups: stars (by sweep or magnet), items and letters, and their power-ups.
#include "game/player/control_trigger.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/tag_define.h"
#include "game/core/util.h"
#include "game/core/peers.h"
#include "game/props/meter_controller.h"
#include "game/props/object_item.h"
#include "game/frontend/sound_manager.h"

// Sweeps a narrow sphere and takes at most one star per call. The star shrinks and flies for 0.1 s
// to posStarEat, or to the body's position if that is unset, and is handed to EatStar on arrival.
void ControlTrigger::RaycastStar() {
    sb::Vec3 o = body().position();
    sb::Vec3 dir = o + sb::Vec3(0, 0, 1);
    // Stars are trigger colliders, so the sweeps ask for triggers.
    auto hit = sb::physics().sphereCast(o, 0.02f, dir, 0.1f, static_cast<std::uint32_t>(layerStar),
                                        sb::QueryTriggers::Collide);
    if (!hit) return;
    sb::Collider* c = hit->collider.get();
    sb::GameObject& star = c->gameObject();
    // The callback runs after this call has returned, so it holds a Ref and counts nothing if the
    // star is gone by then.
    sb::Ref<sb::GameObject> starRef = &star;
    sb::tween::scale(star.transform(), sb::Vec3(0.03f), 0.1f);
    sb::Vec3 to = posStarEat ? posStarEat->position() : o;
    // With its collider off, a star in flight cannot be hit by the next sweep and counted twice.
    c->setEnabled(false);
    sb::tween::move(star.transform(), to, 0.1f).onComplete([this, starRef] {
        if (starRef) EatStar(*starRef);
    });
}

// Sweeps once to each side and pulls the star it hits toward targetRaycast. Nothing is counted or
// switched off here; that is left to EatStar.
void ControlTrigger::SphereRaycast() {
    origin = body().position();
    sb::Vec3 to = targetRaycast ? targetRaycast->position() : origin;
    for (sb::Vec3 dir : {sb::Vec3(0.3f, 0, 0), sb::Vec3(-0.3f, 0, 0)}) {
        auto hit = sb::physics().sphereCast(origin, 0.05f, dir, 1.f, static_cast<std::uint32_t>(layerStar),
                                            sb::QueryTriggers::Collide);
        if (!hit) continue;
        sb::Transform& s = hit->collider->transform();
        sb::tween::scale(s, sb::Vec3(0.05f), 0.3f);
        sb::tween::move(s, to, 0.2f);
    }
}

void ControlTrigger::EatStar(sb::GameObject& star) {
    star.setActive(false);
    ++starsEaten;
    // Doubled stars are counted in both totals: three plain and two doubled stars give starsEaten
    // 5 and starsDoubled 2.
    if (x2) ++starsDoubled;
    if (star.transform().childCount() > 0)
        pooled(fxStar, star.transform().child(0).position() + sb::Vec3(0, -0.05f, 0.2f));
    peers::addScore(10, x2);
    playSfx(Sfx::Star);
}

void ControlTrigger::pickups(sb::GameObject& other) {
    if (other.compareTag(TagDefine::star)) {
        EatStar(other);
    } else if (other.compareTag(TagDefine::item)) {
        eatItem(other);
    } else if (other.compareTag(TagDefine::ReloadItemchar)) {
        sb::world().destroy(other);
        realoadItemChar();
    }
}

// The effect plays before the component check. An object without ObjectItem is logged and stays
// active; the others are switched off at the end.
void ControlTrigger::eatItem(sb::GameObject& other) {
    if (targetStar) pooled(fxnamChamandTuiSao, targetStar->position());
    ObjectItem* item = other.getComponent<ObjectItem>();
    if (!item) {
        sb::log::error("item pickup '" + other.name + "' has no ObjectItem");
        return;
    }
    switch (item->loaiItem) {
        case LoaiItem::TuiSao:
            ++bagsEaten;
            peers::addScore(100, false);
            playSfx(Sfx::Bag);
            break;
        case LoaiItem::NamCham:
            // An earlier magnet's timer must not end the new one: at level 0, magnets taken at 0 s
            // and 5 s would otherwise stop at 9 s instead of 14 s.
            if (powerRoutine) sb::stopRoutine(powerRoutine);
            powerRoutine = sb::startRoutine(*this, delayNamCham());
            playSfx(Sfx::Magnet);
            break;
        case LoaiItem::X2:
            if (powerRoutine) sb::stopRoutine(powerRoutine);
            powerRoutine = sb::startRoutine(*this, delayX2());
            playSfx(Sfx::X2);
            break;
        case LoaiItem::ItemChar:
            item->EatCharItem();
            playSfx(Sfx::Letter);
            if (other.transform().childCount() > 1) sb::world().destroy(other.transform().child(1).gameObject());
            realoadItemChar();
            break;
    }
    other.setActive(false);
}

sb::Routine ControlTrigger::delayNamCham() {
    // Level 0 gives 9 s and level 3 gives 12 s. The meter, magnetSeconds and the wait share this
    // sum so that they run out together.
    int level = PlayerPrefsController::getItemUpgrade(0);
    if (meterController) meterController->setItem(0, static_cast<float>(level + 9));
    magnetSeconds = static_cast<float>(level + 9);
    namCham = true;
    co_await sb::WaitForSeconds{static_cast<double>(level + 9)};
    namCham = false;
}

// Timed like delayNamCham(), but from upgrade 1 and shown as meter item 3.
sb::Routine ControlTrigger::delayX2() {
    int level = PlayerPrefsController::getItemUpgrade(1);
    if (meterController) meterController->setItem(3, static_cast<float>(level + 9));
    x2 = true;
    co_await sb::WaitForSeconds{static_cast<double>(level + 9)};
    x2 = false;
}

void ControlTrigger::realoadItemChar() {
    std::vector<sb::GameObject*> found = sb::world().findAllWithTag(TagDefine::ReloadItemchar);
    for (sb::GameObject* go : found) {
        // The search may still return a marker that pickups() has just destroyed.
        if (go->destroyed()) continue;
        sb::Transform* parent = go->transform().parent();
        ObjectItem* item = parent ? parent->gameObject().getComponent<ObjectItem>() : nullptr;
        if (!item || item->checkEatItemChar) continue;
        // The shown letters are cleared only once an uneaten letter item is found, and before that
        // item reloads.
        Util::itemCharShow.assign(20, 0);
        item->realoadItemChar();
    }
}
