/*
 * Keeps callbacks in a list per event id on one shared component, which `Instance` creates when
 * none is alive; a second one that wakes destroys its own object.
 */
#include "game/core/event_dispatcher.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace Observer {

EventDispatcher& EventDispatcher::Instance() {
    if (!s_instance) {
        sb::GameObject& go = sb::world().create("Singleton - EventDispatcher");
        auto& d = go.addComponent<EventDispatcher>();
        s_instance = &d;
    }
    return *s_instance;
}

void EventDispatcher::awake() {
    if (s_instance && s_instance.get() != this) {
        sb::world().destroy(gameObject());
        return;
    }
    s_instance = this;
}

void EventDispatcher::onDestroy() {
    // A discarded duplicate comes through here too and must not clear the pointer to the live one.
    if (s_instance.get() == this) {
        ClearAllListener();
        s_instance = nullptr;
    }
}

void EventDispatcher::RegisterListener(EventID id, EventCallback callback) { _listeners[id].push_back(std::move(callback)); }

void EventDispatcher::PostEvent(EventID id, const std::any& param) {
    auto it = _listeners.find(id);
    if (it == _listeners.end()) return;
    if (it->second.empty()) {
        _listeners.erase(it);
        return;
    }
    // Copy: a callback may register or remove listeners while the event runs.
    auto callbacks = it->second;
    // A listener removed meanwhile still runs this once; one added waits for a later post.
    for (auto& cb : callbacks)
        if (cb && *cb) (*cb)(param);
}

void EventDispatcher::RemoveListener(EventID id, const EventCallback& callback) {
    auto it = _listeners.find(id);
    if (it == _listeners.end()) return;
    // Handles compare by pointer, so one call drops every registration of that handle.
    std::erase(it->second, callback);
}

}  // namespace Observer
