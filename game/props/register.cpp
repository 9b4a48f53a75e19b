/*
 * Adds the prop components to the engine's component registry, one call per type. The headers
 * above the function supply the class definitions that the template calls name.
 */
#include "engine/core/registry.h"
#include "game/props/can_cau_roi.h"
#include "game/props/cau_gay.h"
#include "game/props/cau_nga_xuong.h"
#include "game/props/control_can_cau.h"
#include "game/props/cot_di_chuyen.h"
#include "game/props/meter_controller.h"
#include "game/props/object_drop.h"
#include "game/props/object_item.h"
#include "game/props/placement_variation.h"
#include "game/props/upgrate_item.h"

// Several headers hold more than one component, so the list is longer than the includes:
// meter_controller.h gives two entries and placement_variation.h seven. A new component in such a
// header still needs its own add line here to be registered by this function.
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
    sb::ComponentRegistry::add<CotDiChuyen>();
    sb::ComponentRegistry::add<CanCauRoi>();
    sb::ComponentRegistry::add<CauGay>();
    sb::ComponentRegistry::add<CauNgaXuong>();
    sb::ComponentRegistry::add<ControlCanCau>();
    sb::ComponentRegistry::add<ObjectDrop>();
}
