/*
 * Measures the device's memory in awake and switches the referenced fog on or off in start, so the
 * sizes are in place before they are compared.
 */
#include "game/frontend/check_device.h"

#include "engine/services/device_info.h"
#include "engine/base/log.h"

void CheckDevice::reflect(sb::Fields& f) {
    f.field("devicesystemMem", devicesystemMem);
    f.field("graphicsMem", graphicsMem);
    f.field("fogEffect", fogEffect);
}

void CheckDevice::awake() {
    devicesystemMem = sb::deviceInfo().systemMemoryMB();
    graphicsMem = sb::deviceInfo().graphicsMemoryMB();
}

void CheckDevice::start() {
    if (sb::HeightFog* fog = fogEffect.get()) {
        // 3072 MB of both turns the fog off; 3072 and 4096 leave it on.
        fog->setEnabled(!isDeviceLower());
        if (isDeviceLower())
            sb::log::info("CheckDevice: " + std::to_string(devicesystemMem) + " MB system and " +
                          std::to_string(graphicsMem) + " MB graphics memory: the fog is off");
    }
}
