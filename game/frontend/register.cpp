#include "engine/core/registry.h"
#include "game/frontend/sample_read_contents.h"

void registerSoundManagerComponents();

void registerFrontendComponents() {
    registerSoundManagerComponents();
    sb::ComponentRegistry::add<SampleReadContents>();
}
