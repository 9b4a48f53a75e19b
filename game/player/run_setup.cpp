#include "game/player/run_setup.h"

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/frontend/sound_manager.h"
#include "game/register_components.h"

void registerRunComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    sb::registerPhysicsComponents();
    sb::registerAnimComponents();
    sb::registerAudioComponents();
    sb::registerInputComponents();
    sb::registerRenderComponents();
    sb::registerUiComponents();
    registerGameComponents();
}

bool makeSoundManager(std::string& why) {
    std::shared_ptr<DataSong> catalog;
    try {
        catalog = sb::Assets::load<DataSong>("songs/catalog.json");
    } catch (const std::exception& e) {
        why = std::string("song catalog: ") + e.what();
        return false;
    }
    sb::GameObject& go = sb::world().create("SoundManager");
    auto& music = go.addComponent<sb::AudioSource>();
    music.setPlayOnAwake(false);
    auto& click = go.addComponent<sb::AudioSource>();
    click.setPlayOnAwake(false);
    auto& sm = go.addComponent<SoundManager>();
    sm.dataSong.ptr = catalog;
    sm.dataSong.path = "songs/catalog.json";
    sm.music = &music;
    sm.buttonClick = &click;
    return true;
}
