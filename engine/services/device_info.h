#pragma once
// Device information: memory sizes and internet reachability.
//
// - System memory: SDL_GetSystemRAM(), unless the setting "system_memory_mb" or $SKYBEAT_SYSTEM_MEMORY_MB
//   gives a value (headless runs pin it so a run does not depend on the machine).
// - Graphics memory: desktops do not report it in a portable way, so it is the setting
//   "graphics_memory_mb" or $SKYBEAT_GRAPHICS_MEMORY_MB, else a fixed estimate of 2048 MB.
// - Reachability: no network probe is made. It is NotReachable unless the setting "internet" ("none",
//   "carrier" or "lan"), $SKYBEAT_REACHABILITY (same words) or `setReachability` says otherwise, so
//   the game runs without a network by default. $SKYBEAT_OFFLINE=1 forces NotReachable over all of them.
// Environment variables win over the settings file, so a test or tool can override a shipped file.
#include <memory>
#include <optional>
#include <string_view>

#include "engine/base/settings.h"

namespace sb {

enum class Reachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// Parses "none" / "carrier" / "lan"; nullopt for anything else.
std::optional<Reachability> parseReachability(std::string_view word);

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    virtual int systemMemoryMB() const = 0;
    virtual int graphicsMemoryMB() const = 0;
    virtual Reachability internetReachability() const = 0;
};

class LocalDeviceInfo final : public DeviceInfo {
public:
    static constexpr int kGraphicsMemoryEstimateMB = 2048;

    explicit LocalDeviceInfo(const Settings& settings = {});
    int systemMemoryMB() const override;
    int graphicsMemoryMB() const override { return graphicsMB_; }
    Reachability internetReachability() const override;

    void setSystemMemoryMB(int mb) { systemMB_ = mb; }
    void setGraphicsMemoryMB(int mb) { graphicsMB_ = mb; }
    // Still overridden by $SKYBEAT_OFFLINE=1.
    void setReachability(Reachability r) { reachability_ = r; }

private:
    std::optional<int> systemMB_;
    int graphicsMB_ = kGraphicsMemoryEstimateMB;
    Reachability reachability_ = Reachability::NotReachable;
};

// The process-wide device info; a LocalDeviceInfo with no settings until one is installed.
DeviceInfo& deviceInfo();
std::unique_ptr<DeviceInfo> installDeviceInfo(std::unique_ptr<DeviceInfo> info);

}  // namespace sb
