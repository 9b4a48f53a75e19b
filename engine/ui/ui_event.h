#pragma once
// Events of UI controls (a button's click, a slider's new value): a list of calls set in scene files,
// each an operation called by name on a component of a target object, plus listeners added from code.
//
// A call: `target` (object), `component` (registered type name; empty = the first component of the
// target that has the operation), `operation`, and `mode` picking the argument:
//   "void" (none), "int" / "float" / "string" (the fixed intArgument / floatArgument / stringArgument),
//   "dynamic" (the event's own value, e.g. the slider's value; nothing for events without one).
// Calls run first, in order, then listeners in the order they were added; an exception in one is logged
// and the rest still run. A missing target or component
// or an unknown mode is logged as an error and skipped. Object arguments (a row component passed to its
// button's operation) are wired from code with a listener.
// Copies (template instances) keep the calls, with targets redirected into the copy, but not the
// listeners: those belong to the code that added them.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace sb {

struct UiCall {
    Ref<GameObject> target;
    std::string component;
    std::string operation;
    std::string mode = "void";
    int intArgument = 0;
    float floatArgument = 0;
    std::string stringArgument;

    void reflect(Fields& f);
    // Runs the call; `dynamic` is the event's value. False (and a logged error) when it cannot run.
    bool run(const Value& dynamic) const;
};

void reportListenerError(const char* what);

template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    std::vector<UiCall> calls;

    UiEvent() = default;
    UiEvent(const UiEvent& o) : calls(o.calls) {}
    UiEvent& operator=(const UiEvent& o) {
        calls = o.calls;
        return *this;
    }

    // Returns an id for removeListener.
    std::uint64_t addListener(Listener fn) {
        listeners_.emplace_back(++nextId_, std::move(fn));
        return nextId_;
    }
    void removeListener(std::uint64_t id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }

    void invoke(Args... args) {
        Value dynamic = toValue(args...);
        const auto callsNow = calls;  // a call may change the list
        for (const auto& c : callsNow) c.run(dynamic);
        const auto listenersNow = listeners_;
        for (const auto& l : listenersNow) {
            try {
                l.second(args...);
            } catch (const std::exception& e) {
                reportListenerError(e.what());
            }
        }
    }

private:
    static Value toValue() { return {}; }
    static Value toValue(float v) { return v; }
    static Value toValue(int v) { return v; }
    static Value toValue(bool v) { return v ? 1 : 0; }
    static Value toValue(const std::string& v) { return v; }

    std::vector<std::pair<std::uint64_t, Listener>> listeners_;
    std::uint64_t nextId_ = 0;
};

}  // namespace sb
