/*
 * Keeps a list of operations to call by name once the clock reaches their due time. An empty
 * operation name marks an entry as cancelled or done; tick() skips such entries and erases them at
 * the end, so cancelling during a tick shifts no indexes.
 */
#include "engine/core/delayed_calls.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/time/clock.h"

namespace sb {

void DelayedCalls::invoke(Component& owner, std::string operation, double delaySeconds) {
    calls_.push_back({&owner, owner.lifetime(), std::move(operation), clock_.time() + std::max(0.0, delaySeconds)});
}

void DelayedCalls::cancel(const Component& owner, std::string_view operation) {
    for (auto& c : calls_)
        if (c.owner == &owner && (operation.empty() || c.operation == operation)) c.operation.clear();
}

bool DelayedCalls::pending(const Component& owner, std::string_view operation) const {
    for (auto& c : calls_)
        if (c.owner == &owner && !c.operation.empty() && (operation.empty() || c.operation == operation)) return true;
    return false;
}

void DelayedCalls::tick() {
    const double now = clock_.time();
    // The count is fixed up front, so a call queued by a running operation waits for the next tick
    // even with zero delay.
    const std::size_t n = calls_.size();
    for (std::size_t i = 0; i < n && i < calls_.size(); ++i) {
        Call& c = calls_[i];
        // The lifetime is checked before the owner pointer is used, as the component may be gone.
        if (c.operation.empty() || !c.ownerLife->alive) {
            c.operation.clear();
            continue;
        }
        if (now + kTimeEpsilon >= c.due) {
            // The name is moved out and the entry cleared before the call, because the operation
            // may queue another call and reallocate the list, leaving c dangling.
            std::string op = std::move(c.operation);
            c.operation.clear();
            c.owner->call(op);
        }
    }
    std::erase_if(calls_, [](const Call& c) { return c.operation.empty(); });
}

}  // namespace sb
