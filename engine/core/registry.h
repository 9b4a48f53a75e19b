#pragma once
// Component types by the names scene files use. Each subsystem registers its types once at start-up
// (explicit calls: static registration is dropped by the linker in static libraries).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace sb {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    static void add(std::string typeName, Factory f);
    template <class T>
    static void add() {
        add(T::kTypeName, [] { return std::make_unique<T>(); });
    }
    static std::unique_ptr<Component> make(std::string_view typeName);  // null when unknown
    static bool has(std::string_view typeName);
    static std::vector<std::string> names();
};

}  // namespace sb
