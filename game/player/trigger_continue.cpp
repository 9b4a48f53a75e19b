/*
 * Records a continue point when something enters the trigger and puts the props of its stretch
 * back on request. The entering collider's position goes to peers together with this object and
 * the music time. Later reloadPlatform, also registered as a named operation, asks four referenced
 * props in turn to reset through resetProp.
 */
#include "game/player/trigger_continue.h"

#include <string>

#include "engine/physics/collider.h"
#include "engine/base/log.h"
#include "game/core/peers.h"

namespace {
// The props of a stretch belong to other subsystems; they are reset through their operations by name.
void resetProp(const sb::Ref<sb::GameObject>& prop, const char* typeName, const char* operation) {
    // An unset prop is skipped silently, so a stretch may leave some out.
    if (!prop) return;
    sb::Component* c = prop->getComponentByTypeName(typeName);
    if (!c) {
        sb::log::error(std::string("reloadPlatform: ") + prop->name + " has no " + typeName + " for " + operation);
        return;
    }
    // Called by name, which keeps this code free of the prop's own header.
    c->call(operation);
}
}  // namespace

void TriggerContinue::reflect(sb::Fields& f) {
    f.field("Cop", Cop);
    f.field("Cau", Cau);
    f.field("Cancau", Cancau);
    f.field("Hoproi", Hoproi);
}

void TriggerContinue::operations(sb::Operations& ops) { ops.add("reloadPlatform", [this] { reloadPlatform(); }); }

void TriggerContinue::onTriggerEnter(sb::Collider& other) {
    peers::setInfoContinue(gameObject(), other.transform().position(), peers::musicTime());
}

void TriggerContinue::reloadPlatform() {
    sb::log::info("reloadPlatform");
    resetProp(Cop, "CopController", "ResetDefault");
    resetProp(Cau, "CauNgaXuong", "ResetCau");
    resetProp(Cancau, "ControlCanCau", "ResetCau");
    resetProp(Hoproi, "ObjectDrop", "ResetHoproi");
}
