// Animator controllers from any JSON text: a consistent controller or a clean error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/anim/animator_controller.h"
#include "engine/base/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (sb::log::setMinLevel(sb::log::Level::Error), true);
    (void)quiet;
    auto doc = nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (doc.is_discarded()) return 0;
    try {
        auto c = sb::AnimatorController::fromJson(doc, "fuzz");
        // What the runtime relies on: every index a loaded controller holds is in range.
        for (const auto& layer : c->layers()) {
            if (layer.defaultState < 0 || layer.defaultState >= static_cast<int>(layer.states.size())) std::abort();
            for (const auto& t : layer.transitions) {
                if (t.to < 0 || t.to >= static_cast<int>(layer.states.size())) std::abort();
                for (const auto& cond : t.conditions)
                    if (cond.parameter < 0 || cond.parameter >= static_cast<int>(c->parameters().size())) std::abort();
            }
            for (const auto& s : layer.states)
                if (!(s.length > 0)) std::abort();
        }
    } catch (const sb::AnimatorControllerError&) {
    }
    return 0;
}
