/*
 * Connects a component to the world: enabling is reported there, and delayed calls are queued
 * there under an operation's name. A call by name looks the name up in a table that the component
 * fills itself through operations(), then runs the entry inside the world's guard. The Operations
 * converters let a caller pass an int, float or text whichever of these the operation takes.
 */
#include "engine/core/component.h"

#include <charconv>

#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace sb {

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    GameObject::noteActivityChange();
    // A component not yet attached to an object only records the flag.
    if (owner_) World::current().enabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy();
}

bool Component::hasOperation(std::string_view operation) {
    // The table is built on first use. The copy constructor does not copy it, so a clone fills its
    // own instead of sharing callbacks with the original.
    if (!ops_) {
        ops_ = std::make_unique<Operations>();
        operations(*ops_);
    }
    return ops_->find(operation) != nullptr;
}

bool Component::call(std::string_view operation, const Value& arg) {
    if (!hasOperation(operation)) {
        log::error(std::string("No operation '") + std::string(operation) + "' on " + typeName() + " of '" +
                   (owner_ ? owner_->name : std::string("?")) + "'");
        return false;
    }
    const auto* fn = ops_->find(operation);
    World::current().guard(*this, "operation", [&] { (*fn)(arg); });
    // True means the name was found; the operation itself reports no result.
    return true;
}

void Component::invoke(std::string_view operation, float delaySeconds) {
    World::current().delayedCalls().invoke(*this, std::string(operation), delaySeconds);
}
void Component::cancelInvoke(std::string_view operation) { World::current().delayedCalls().cancel(*this, operation); }
bool Component::isInvoking(std::string_view operation) const {
    return World::current().delayedCalls().pending(*this, operation);
}

int Operations::asInt(const Value& v) {
    if (auto* i = std::get_if<int>(&v)) return *i;
    // The cast drops the fraction, so 2.9 gives 2 and -2.9 gives -2.
    if (auto* f = std::get_if<float>(&v)) return static_cast<int>(*f);
    if (auto* s = std::get_if<std::string>(&v)) {
        int out = 0;
        // Reads leading digits only: "12px" gives 12, while text that does not start with a number
        // leaves 0.
        std::from_chars(s->data(), s->data() + s->size(), out);
        return out;
    }
    return 0;
}
float Operations::asFloat(const Value& v) {
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* i = std::get_if<int>(&v)) return static_cast<float>(*i);
    if (auto* s = std::get_if<std::string>(&v)) return std::strtof(s->c_str(), nullptr);
    return 0.f;
}
std::string Operations::asString(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
    // std::to_string writes six decimals, so 0.5 becomes "0.500000".
    if (auto* f = std::get_if<float>(&v)) return std::to_string(*f);
    return {};
}

}  // namespace sb
