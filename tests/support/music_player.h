#pragma once
// The music player (SoundManager) on a catalog a test gives, wired as the boot scene holds it: its
// source does not play on wake, and it wakes once the catalog is in.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "game/frontend/sound_manager.h"

namespace support {

inline SoundManager& makeMusicPlayer(sb::World& world, std::vector<Song> songs,
                                     const std::string& name = "SoundManager") {
    sb::GameObject& go = world.create(name);
    go.setActive(false);
    auto& source = go.addComponent<sb::AudioSource>();
    source.setPlayOnAwake(false);
    auto& sm = go.addComponent<SoundManager>();
    sm.music = &source;
    sm.dataSong.ptr = std::make_shared<DataSong>();
    sm.dataSong->songs = std::move(songs);
    go.setActive(true);
    return sm;
}

}  // namespace support
