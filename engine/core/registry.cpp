/*
 * Maps type names to factory functions and builds a new component per make() call. Adding a name
 * again replaces its factory, and names() lists them in sorted order.
 */
#include "engine/core/registry.h"

#include <map>

namespace sb {
namespace {
// The local static is built on first use, so no initialisation order matters; std::less<> allows
// lookup by string_view without building a string.
std::map<std::string, ComponentRegistry::Factory, std::less<>>& table() {
    static std::map<std::string, ComponentRegistry::Factory, std::less<>> t;
    return t;
}
}  // namespace

void ComponentRegistry::add(std::string typeName, Factory f) { table()[std::move(typeName)] = std::move(f); }

std::unique_ptr<Component> ComponentRegistry::make(std::string_view typeName) {
    auto it = table().find(typeName);
    return it == table().end() ? nullptr : it->second();
}

bool ComponentRegistry::has(std::string_view typeName) { return table().find(typeName) != table().end(); }

std::vector<std::string> ComponentRegistry::names() {
    std::vector<std::string> out;
    for (auto& [k, v] : table()) out.push_back(k);
    return out;
}

}  // namespace sb
