#pragma once
// The song-time configuration ("Remote_Time_Music"): patches the section times of catalog songs from
// its JSON default and attaches audio files downloaded earlier to their songs. Runs once, when started.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "game/core/song.h"

struct ListSongTime {
    int Enable = 0;  // 1: apply
    int Id_Song = 0;
    std::string Name_Song;  // a label
    int Time_Start = 0;     // seconds
    int Time_End = 0;
};

struct TestConfig {
    std::vector<::ListSongTime> ListSongTime;
};

class TestConfigRemote : public sb::ComponentOf<TestConfigRemote> {
public:
    static constexpr const char* kTypeName = "TestConfigRemote";
    static constexpr std::string_view kRemoteKey = "Remote_Time_Music";

    sb::AssetRef<DataSong> dataSong;  // the catalog; the music player's when not set
    std::string defaultValues;

    void reflect(sb::Fields& f) override;
    void start() override;

    static std::optional<TestConfig> parse(std::string_view json, std::string* error);
    // Copies the first enabled record of each song's id into the song.
    static void applyTimes(const TestConfig& config, DataSong& catalog);
    // Sets the audio of every song whose "<Name_Bin>.mp3" is in the writable folder.
    static void attachDownloadedAudio(DataSong& catalog);
};
