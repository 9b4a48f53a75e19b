/*
 * Fills the component registry: Observer::EventDispatcher is added directly, then control passes
 * through the subsystem register functions one after another in a fixed order. A new subsystem
 * needs both a declaration and a call here before its component types become known this way.
 */
#include "game/register_components.h"

#include "engine/core/registry.h"
#include "game/core/event_dispatcher.h"

// One line per subsystem: each subsystem's own register function is declared here and called below.
void registerLevelComponents();
void registerPlayerComponents();
void registerCameraComponents();
void registerPoliceComponents();
void registerPropsComponents();
void registerUiComponentsGame();
void registerFrontendComponents();
void registerEconomyComponents();
void registerServicesComponents();

void registerGameComponents() {
    sb::ComponentRegistry::add<Observer::EventDispatcher>();
    registerLevelComponents();
    registerPlayerComponents();
    registerCameraComponents();
    registerPoliceComponents();
    registerPropsComponents();
    registerUiComponentsGame();
    registerServicesComponents();
    registerFrontendComponents();
}
