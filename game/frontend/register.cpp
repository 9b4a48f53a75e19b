#include "engine/core/registry.h"
#include "game/frontend/fill_loading.h"
#include "game/frontend/load_persent.h"
#include "game/frontend/sample_read_contents.h"

void registerSoundManagerComponents();

void registerFrontendComponents() {
    registerSoundManagerComponents();
    sb::ComponentRegistry::add<SampleReadContents>();
    sb::ComponentRegistry::add<FillLoading>();
    sb::ComponentRegistry::add<LoadPersent>();
}
