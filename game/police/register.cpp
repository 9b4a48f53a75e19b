/*
 * Adds the four police component types to the engine's registry, both managers and both
 * controllers.
 */
#include "engine/core/registry.h"
#include "game/police/cop_controller.h"
#include "game/police/manager_cop.h"

void registerPoliceComponents() {
    sb::ComponentRegistry::add<ManagerCop>();
    sb::ComponentRegistry::add<ManagerCop1>();
    sb::ComponentRegistry::add<CopController>();
    sb::ComponentRegistry::add<CopController1>();
}
