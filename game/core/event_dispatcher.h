#pragma once
// The event bus between the contact handler and the moving poles. Callbacks run in registration order;
// a callback is identified by the handle `RegisterListener` takes, so it can be removed again.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "game/core/enums.h"

namespace Observer {

using EventCallback = std::shared_ptr<std::function<void(const std::any&)>>;
inline EventCallback makeCallback(std::function<void(const std::any&)> fn) {
    return std::make_shared<std::function<void(const std::any&)>>(std::move(fn));
}

class EventDispatcher : public sb::ComponentOf<EventDispatcher> {
public:
    static constexpr const char* kTypeName = "EventDispatcher";
    static inline sb::Ref<EventDispatcher> s_instance;

    // Made on first use on a new object "Singleton - EventDispatcher".
    static EventDispatcher& Instance();
    static bool HasInstance() { return bool(s_instance); }

    void RegisterListener(EventID id, EventCallback callback);
    void PostEvent(EventID id, const std::any& param = {});
    void RemoveListener(EventID id, const EventCallback& callback);
    void ClearAllListener() { _listeners.clear(); }

    void awake() override;
    void onDestroy() override;

    // A copy starts with no listeners.
    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher& o) : sb::ComponentOf<EventDispatcher>(o) {}

    std::map<EventID, std::vector<EventCallback>> _listeners;
};

// Shortcuts every component can use.
struct EventDispatcherExtension {
    static void RegisterListener(sb::Component&, EventID id, EventCallback cb) {
        EventDispatcher::Instance().RegisterListener(id, std::move(cb));
    }
    static void PostEvent(sb::Component&, EventID id, const std::any& param) {
        EventDispatcher::Instance().PostEvent(id, param);
    }
    static void PostEvent(sb::Component&, EventID id) { EventDispatcher::Instance().PostEvent(id, {}); }
};

}  // namespace Observer
