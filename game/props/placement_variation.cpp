/*
 * Varies level pieces as they start or are enabled, and times the switching off of effects. The
 * pole and obstacle variants read a counter in Util and write its next value, so the result
 * depends on the order in which pieces wake. The timed components work through invoke, which names
 * a method that operations has registered, so the two strings must match.
 */
#include "game/props/placement_variation.h"

#include <cmath>
#include <exception>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/base/random.h"
#include "game/core/util.h"
#include "game/core/peers.h"

// ---- ScaleCuaso ----

void ScaleCuaso::reflect(sb::Fields& f) {
    f.field("tagEndCuaso", tagEndCuaso);
    f.field("tagCenterCuaso", tagCenterCuaso);
    f.field("posEndScale", posEndScale);
}

void ScaleCuaso::operations(sb::Operations& ops) { ops.add("scaleCuaso", [this] { scaleCuaso(); }); }

void ScaleCuaso::start() { invoke("scaleCuaso", 1.f); }

void ScaleCuaso::scaleCuaso() {
    // A tag nobody uses, or a marker gone with its piece, leaves the frame as it was.
    try {
        // The end tag is tried first; the centre tag serves only when the first finds nothing.
        sb::GameObject* landing = tagEndCuaso.empty() ? nullptr : sb::world().findWithTag(tagEndCuaso);
        if (!landing && !tagCenterCuaso.empty()) landing = sb::world().findWithTag(tagCenterCuaso);
        if (!landing) return;
        sb::Transform& marker = posEndScale->transform();
        // The marker moves first because the length is read from its local position. With marker z
        // 12 and frame z 2, the length is 10 and the z scale 3.65.
        marker.setPosition(landing->transform().position());
        float length = std::fabs(marker.localPosition().z - transform().localPosition().z);
        transform().setLocalScale({1.f, 1.f, length * 0.365f});
    } catch (const std::exception&) {
    }
}

// ---- RandomCotNghieng ----

void RandomCotNghieng::reflect(sb::Fields& f) {
    f.field("obj1", obj1);
    f.field("obj2", obj2);
}

void RandomCotNghieng::onEnable() {
    // Both go off first, so whichever variant an earlier enable left on cannot stay beside the new
    // one.
    obj1->setActive(false);
    obj2->setActive(false);
    // The flag flips on every enable, so enabling the same piece again also swaps its variant.
    if (Util::rdActiveObject != 0) {
        obj2->setActive(true);
        Util::rdActiveObject = 0;
    } else {
        obj1->setActive(true);
        Util::rdActiveObject = 1;
    }
}

// ---- RandomPositionVatCan ----

void RandomPositionVatCan::reflect(sb::Fields& f) {
    f.field("minX", minX);
    f.field("maxX", maxX);
    f.field("sao", sao);
}

void RandomPositionVatCan::start() {
    float x = 0;
    // The counter runs 0, 1, 2, 3 and back to 0, giving maxX, 0, minX, 0.
    switch (Util::checkLeft) {
        case 0: x = maxX; Util::checkLeft = 1; break;
        case 1: x = 0; Util::checkLeft = 2; break;
        case 2: x = minX; Util::checkLeft = 3; break;
        default: x = 0; Util::checkLeft = 0; break;
    }
    sb::Vec3 p = transform().localPosition();
    transform().setLocalPosition({x, p.y, p.z});
    // The counter is already advanced, so 2 means case 1 has just run. The obstacle is in place by
    // now; x only picks the star's side from here on. With minX = -1 and maxX = 1, a count of 4
    // puts the star at 0.25 and a count of 7 at -0.25.
    if (Util::checkLeft == 2) {
        // A centre obstacle after a right one: the star follows the beat stars' side pattern.
        int n = peers::countLefrigh();
        if (n <= 5) x = minX;
        else if (n <= 8) x = maxX;
        else x = 0;
    }
    if (!sao) return;
    sb::Transform& star = sao->transform();
    sb::Vec3 s = star.localPosition();
    star.setLocalPosition({x > 0 ? -0.25f : 0.25f, s.y, s.z});
}

// ---- RandomSpeedAnim ----

void RandomSpeedAnim::reflect(sb::Fields& f) { f.field("anim", anim); }

void RandomSpeedAnim::start() {
    // Replaces whatever was loaded into the anim field with the animator on this object.
    anim = gameObject().getComponent<sb::Animator>();
    if (anim) anim->speed = sb::random().range(0.7f, 1.2f);
}

// ---- DisbleObject ----

void DisbleObject::reflect(sb::Fields& f) {
    f.field("timeDisbleObject", timeDisbleObject);
    f.field("destroyObject", destroyObject);
}

void DisbleObject::operations(sb::Operations& ops) { ops.add("disbleObject", [this] { disbleObject(); }); }

void DisbleObject::onEnable() {
    // The two modes exclude each other: a cleaner never starts the timer, so it stays active to
    // catch objects.
    if (!destroyObject) invoke("disbleObject", timeDisbleObject);
}

void DisbleObject::onTriggerEnter(sb::Collider& other) {
    // The object that entered is destroyed, not this one.
    if (destroyObject && other.gameObject().compareTag("destroy_obj")) sb::world().destroy(other.gameObject());
}

void DisbleObject::disbleObject() { gameObject().setActive(false); }

// ---- OffEffect ----

void OffEffect::reflect(sb::Fields& f) { f.field("timeOff", timeOff); }

void OffEffect::operations(sb::Operations& ops) { ops.add("Off", [this] { Off(); }); }

void OffEffect::onEnable() { invoke("Off", timeOff); }

void OffEffect::Off() { gameObject().setActive(false); }

// ---- FireEffect ----

void FireEffect::reflect(sb::Fields& f) { f.field("fire", fire); }

void FireEffect::start() {
    // The root is looked up once, so moving this object under another root later does not change
    // the simulation space.
    sb::Transform& root = transform().root();
    for (auto& ps : fire) {
        if (!ps) continue;
        ps->simulationSpace = sb::SimulationSpace::Custom;
        ps->customSimulationSpace = &root;
    }
}
