/*
 * Adds the frontend's component types to the engine's registry in a single call, beginning with
 * the sound manager's group, which has a registration function of its own.
 */
#include "engine/core/registry.h"
#include "game/frontend/check_device.h"
#include "game/frontend/config_list_song.h"
#include "game/frontend/control_download_music.h"
#include "game/frontend/fill_loading.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/loading.h"
#include "game/frontend/open_menu.h"
#include "game/frontend/thankyou_controller.h"
#include "game/frontend/load_persent.h"
#include "game/frontend/sample_read_contents.h"

// Declared by hand instead of through a header, so a change to its name or parameters in the
// definition shows up only when linking.
void registerSoundManagerComponents();

void registerFrontendComponents() {
    registerSoundManagerComponents();
    sb::ComponentRegistry::add<SampleReadContents>();
    sb::ComponentRegistry::add<FillLoading>();
    sb::ComponentRegistry::add<LoadPersent>();
    sb::ComponentRegistry::add<Loading>();
    sb::ComponentRegistry::add<CheckDevice>();
    sb::ComponentRegistry::add<ThankyouController>();
    sb::ComponentRegistry::add<QuitGame>();
    sb::ComponentRegistry::add<ListSongController>();
    sb::ComponentRegistry::add<OpenMenu>();
    sb::ComponentRegistry::add<ConfigListSong>();
    sb::ComponentRegistry::add<ControlDownloadMusic>();
    sb::ComponentRegistry::add<PopUpInternet>();
    sb::ComponentRegistry::add<TestRemoteOderMusic>();
}
