/*
 * Places a falling box in a lane and drops it when the player enters the trigger. start takes the
 * lane from a counter in Util that all instances share, so the order in which they start decides
 * who gets which lane. The trigger starts a tween whose end shows the landing effect and hides the
 * warning objects, and ResetHoproi puts the box and those objects back for another drop.
 */
#include "game/props/object_drop.h"

#include "engine/physics/collider.h"
#include "engine/render/particle_system.h"
#include "engine/tween/tween.h"
#include "game/camera/camera_shake.h"
#include "game/core/tag_define.h"
#include "game/core/util.h"
#include "game/run/run_stats.h"

void ObjectDrop::reflect(sb::Fields& f) {
    f.field("obTarget", obTarget);
    f.field("posDrop", posDrop);
    f.field("posObject", posObject);
    f.field("timeDrop", timeDrop);
    f.field("fxDrop", fxDrop);
    f.field("canhbao", canhbao);
    f.field("cotSang", cotSang);
    f.field("checkRung", checkRung);
    f.field("minX", minX);
    f.field("center", center);
    f.field("maxX", maxX);
    f.field("tfObject", tfObject);
}

void ObjectDrop::operations(sb::Operations& ops) { ops.add("ResetHoproi", [this] { ResetHoproi(); }); }

// Four steps make a cycle: 0 gives minX, 1 center, 2 maxX, and 3 center with next back at 0. The
// default case also brings an out-of-range counter back into the cycle.
float ObjectDrop::laneFor(int counter, float minX, float center, float maxX, int& next) {
    switch (counter) {
        case 0: next = 1; return minX;
        case 1: next = 2; return center;
        case 2: next = 3; return maxX;
        default: next = 0; return center;
    }
}

void ObjectDrop::start() {
    int next = 0;
    lane_ = laneFor(Util::checkLeftDrop, minX, center, maxX, next);
    Util::checkLeftDrop = next;
    // Only x changes, so each object keeps its own height and depth; empty entries are skipped.
    for (const auto& t : tfObject) {
        if (!t) continue;
        sb::Vec3 p = t->position();
        t->setPosition({lane_, p.y, p.z});
    }
}

void ObjectDrop::onTriggerEnter(sb::Collider& other) {
    if (!other.gameObject().compareTag(TagDefine::Player) || !obTarget || !posDrop) return;
    runstats::countAction(kTypeName);
    sb::Ref<ObjectDrop> self(this);
    // InQuart starts slowly: with timeDrop 0.4, the box has covered 0.5^4 = 1/16 of the way after
    // 0.2 s. The Ref in the callback guards against this component being destroyed during the
    // fall.
    sb::tween::move(obTarget->transform(), posDrop->position(), timeDrop).ease(sb::Ease::InQuart).onComplete([self] {
        if (!self) return;
        if (self->fxDrop) {
            self->fxDrop->setActive(true);
            if (auto* ps = self->fxDrop->getComponent<sb::ParticleSystem>()) ps->play();
        }
        // ResetHoproi leaves checkRung set, so the camera shakes on the first landing only.
        if (!self->checkRung) {
            if (CameraShake* shake = CameraShake::Instance()) shake->Shake();
            self->checkRung = true;
        }
        if (self->canhbao) self->canhbao->setActive(false);
        if (self->cotSang) self->cotSang->setActive(false);
    });
}

void ObjectDrop::ResetHoproi() {
    if (obTarget && posObject) {
        // A drop still falling when the run is put back stops where it is sent home.
        sb::tween::kill(obTarget->transform());
        obTarget->transform().setPosition(posObject->position());
    }
    if (canhbao) canhbao->setActive(true);
    if (cotSang) cotSang->setActive(true);
    if (fxDrop) fxDrop->setActive(false);
}
