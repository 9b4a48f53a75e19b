/*
 * Answers memory and reachability questions from values settled in the constructor, where settings
 * are read first and environment variables then replace them. Two things are looked up at call
 * time instead: SDL is asked for the system memory when no value was given, and SKYBEAT_OFFLINE is
 * read on each reachability query.
 */
#include "engine/services/device_info.h"

#include <SDL_cpuinfo.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/log.h"
#include "engine/services/service_slot.h"

namespace sb {
namespace {

// Unset, empty and refused values all give nullopt, so the caller keeps the value it already had.
std::optional<int> envInt(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    // "512MB" stops strtol at the M and is refused. A number too large for long comes back as
    // LONG_MAX and fails the upper bound, which also keeps the cast to int exact.
    if (*end != '\0' || n < 0 || n > 1 << 30) {
        log::warning(std::string("Ignoring ") + name + "=" + v + " (not a size in MB)");
        return std::nullopt;
    }
    return static_cast<int>(n);
}

}  // namespace

std::optional<Reachability> parseReachability(std::string_view word) {
    if (word == "none") return Reachability::NotReachable;
    if (word == "carrier") return Reachability::ReachableViaCarrierDataNetwork;
    if (word == "lan") return Reachability::ReachableViaLocalAreaNetwork;
    return std::nullopt;
}

LocalDeviceInfo::LocalDeviceInfo(const Settings& settings) {
    // Without the setting systemMB_ stays empty, which is what sends systemMemoryMB() to SDL; a
    // stored 0 would be reported as the size.
    if (settings.has("system_memory_mb")) systemMB_ = settings.getInt("system_memory_mb", 0);
    if (auto env = envInt("SKYBEAT_SYSTEM_MEMORY_MB")) systemMB_ = *env;
    graphicsMB_ = settings.getInt("graphics_memory_mb", kGraphicsMemoryEstimateMB);
    if (auto env = envInt("SKYBEAT_GRAPHICS_MEMORY_MB")) graphicsMB_ = *env;

    std::string word = settings.getString("internet", "none");
    // The variable replaces the word before it is parsed, so a misspelled one ends in "none" and
    // not in the setting's word.
    if (const char* env = std::getenv("SKYBEAT_REACHABILITY"); env && *env) word = env;
    if (auto r = parseReachability(word)) {
        reachability_ = *r;
    } else {
        log::warning("Unknown internet reachability '" + word + "' (none, carrier or lan); using none");
    }
}

int LocalDeviceInfo::systemMemoryMB() const { return systemMB_ ? *systemMB_ : SDL_GetSystemRAM(); }

Reachability LocalDeviceInfo::internetReachability() const {
    const char* offline = std::getenv("SKYBEAT_OFFLINE");
    if (offline && std::strcmp(offline, "1") == 0) return Reachability::NotReachable;
    return reachability_;
}

DeviceInfo& deviceInfo() {
    return ServiceSlot<DeviceInfo>::get([] { return std::make_unique<LocalDeviceInfo>(); });
}

std::unique_ptr<DeviceInfo> installDeviceInfo(std::unique_ptr<DeviceInfo> info) {
    return ServiceSlot<DeviceInfo>::install(std::move(info));
}

}  // namespace sb
