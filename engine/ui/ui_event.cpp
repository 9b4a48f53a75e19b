/*
 * Turns a call stored as names into an operation on a live component: the target is resolved
 * first, then the argument, then the component, and the first step that fails logs an error and
 * returns false before any operation runs.
 */
#include "engine/ui/ui_event.h"

#include "engine/base/log.h"
#include "engine/core/game_object.h"

namespace sb {

// Kept out of the header so that the UiEvent template can log without including log.h.
void reportListenerError(const char* what) { log::error(std::string("Exception in a UI event listener: ") + what); }

void UiCall::reflect(Fields& f) {
    f.field("target", target);
    f.field("component", component);
    f.field("operation", operation);
    f.field("mode", mode);
    f.field("intArgument", intArgument);
    f.field("floatArgument", floatArgument);
    f.field("stringArgument", stringArgument);
}

bool UiCall::run(const Value& dynamic) const {
    GameObject* go = target.get();
    if (!go) {
        log::error("UI event call '" + operation + "' has no target");
        return false;
    }
    // The mode alone picks the argument: with "int" and intArgument 3, a slider event of 0.5 still
    // passes 3.
    Value arg;
    if (mode == "void" || mode.empty()) arg = {};
    else if (mode == "int") arg = intArgument;
    else if (mode == "float") arg = floatArgument;
    else if (mode == "string") arg = stringArgument;
    else if (mode == "dynamic") arg = dynamic;
    else {
        log::error("UI event call '" + operation + "' on '" + go->name + "' has an unknown mode '" + mode + "'");
        return false;
    }
    Component* c = nullptr;
    if (!component.empty()) {
        c = go->getComponentByTypeName(component);
        if (!c) {
            log::error("UI event call '" + operation + "': '" + go->name + "' has no " + component);
            return false;
        }
    } else {
        // Component order decides when several have the operation: only the first live one is
        // called.
        for (const auto& each : go->components())
            if (each->alive() && each->hasOperation(operation)) {
                c = each.get();
                break;
            }
        if (!c) {
            log::error("UI event call: no component of '" + go->name + "' has the operation '" + operation + "'");
            return false;
        }
    }
    return c->call(operation, arg);
}

}  // namespace sb
