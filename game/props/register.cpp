#include "engine/core/registry.h"
#include "game/props/meter_controller.h"
#include "game/props/object_item.h"
#include "game/props/placement_variation.h"
#include "game/props/upgrate_item.h"

void registerPropsComponents() {
    sb::ComponentRegistry::add<ObjectItem>();
    sb::ComponentRegistry::add<ItemMeter>();
    sb::ComponentRegistry::add<MeterController>();
    sb::ComponentRegistry::add<UpgrateItemNhayDu>();
    sb::ComponentRegistry::add<UpgrateItemTemplates>();
    sb::ComponentRegistry::add<ScaleCuaso>();
    sb::ComponentRegistry::add<RandomCotNghieng>();
    sb::ComponentRegistry::add<RandomPositionVatCan>();
    sb::ComponentRegistry::add<RandomSpeedAnim>();
    sb::ComponentRegistry::add<DisbleObject>();
    sb::ComponentRegistry::add<OffEffect>();
    sb::ComponentRegistry::add<FireEffect>();
}
