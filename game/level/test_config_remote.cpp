/*
 * Patches a song catalog in place when the component starts: section times come from the JSON text
 * in defaultValues, audio from files in the writable folder. The two steps are independent, so
 * text that fails to parse still lets the audio be attached. Both need a catalog, and without one
 * start stops after registering the default.
 */
#include "game/level/test_config_remote.h"

#include <nlohmann/json.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/remote_config.h"
#include "game/frontend/sound_manager.h"

void TestConfigRemote::reflect(sb::Fields& f) {
    f.field("dataSong", dataSong);
    f.field("defaultValues", defaultValues);
}

// All or nothing: a missing required key or a wrong type in one record throws, and the records
// already read are dropped with it. Only Name_Song may be left out. The error text is written on
// failure alone, and a null pointer is accepted for it.
std::optional<TestConfig> TestConfigRemote::parse(std::string_view json, std::string* error) {
    try {
        const auto doc = nlohmann::json::parse(json);
        TestConfig out;
        for (const auto& r : doc.at("ListSongTime")) {
            ::ListSongTime rec;
            rec.Enable = r.at("Enable").get<int>();
            rec.Id_Song = r.at("Id_Song").get<int>();
            rec.Name_Song = r.value("Name_Song", std::string());
            rec.Time_Start = r.at("Time_Start").get<int>();
            rec.Time_End = r.at("Time_End").get<int>();
            out.ListSongTime.push_back(std::move(rec));
        }
        return out;
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

void TestConfigRemote::applyTimes(const TestConfig& config, DataSong& catalog) {
    for (Song& s : catalog.songs) {
        for (const auto& rec : config.ListSongTime) {
            // Disabled records are passed over rather than ending the search: if id 7 has a record
            // with Enable 0 and then one with Enable 1, the second applies. Songs without a match
            // keep their times.
            if (rec.Enable != 1 || rec.Id_Song != s.Id_Song) continue;
            s.Time_Start = rec.Time_Start;
            s.Time_End = rec.Time_End;
            s.Enable_Time = rec.Enable;
            break;
        }
    }
}

void TestConfigRemote::attachDownloadedAudio(DataSong& catalog) {
    const auto folder = sb::writableDir();
    const auto files = sb::listFiles(folder, ".mp3");
    for (Song& s : catalog.songs) {
        // An empty name would otherwise look for a file called just ".mp3".
        if (s.Name_Bin.empty()) continue;
        const std::string wanted = s.Name_Bin + ".mp3";
        for (const auto& name : files) {
            if (name != wanted) continue;
            const auto path = sb::joinInside(folder, name);
            if (!path) continue;
            sb::log::info(path->string());
            try {
                // A load that throws never reaches the assignment, so the old audio stays and the
                // loop goes on to the other songs.
                s.Audio_Song = sb::AudioClip::load(*path, sb::AudioFormat::Mp3);
            } catch (const std::exception& e) {
                sb::log::error(std::string("Remote_Time_Music: ") + e.what() + "; the song keeps its audio");
            }
        }
    }
}

void TestConfigRemote::start() {
    sb::remoteConfig().setDefault(kRemoteKey, defaultValues);
    std::string error;
    const auto config = parse(defaultValues, &error);
    DataSong* catalog = dataSong ? dataSong.get() : nullptr;
    // The component's own catalog takes precedence; the sound manager's is only the fallback.
    if (!catalog)
        if (SoundManager* sound = SoundManager::Instance(); sound && sound->dataSong) catalog = sound->dataSong.get();
    if (!catalog) {
        sb::log::error("Remote_Time_Music: no song catalog to patch");
        return;
    }
    if (config) applyTimes(*config, *catalog);
    else sb::log::error("Remote_Time_Music: " + error + "; the catalog's section times stay");
    attachDownloadedAudio(*catalog);
}
