#pragma once
// The song record and the song catalog. The catalog is an asset (assets/songs/catalog.json) read once
// and held by the music player; a song's catalog index is its number everywhere else.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/enums.h"

namespace sb {
class AudioClip;
}

struct Song {
    std::int32_t Id_Song = 0;
    std::string Name_Song;
    TypeSong typeSong = TypeSong::Default;
    std::int32_t Currency = 0;     // price in coins
    std::int32_t Enable_Time = 0;  // 1: only Time_Start..Time_End of the audio is played and used
    std::int32_t Time_Start = 0;   // whole seconds
    std::int32_t Time_End = 0;
    std::string Time_Beat;       // '#'-separated beat times in seconds of the audio
    std::string Time_Beat_Full;  // carried, never read
    std::string Name_Bin;        // base name of the content and downloaded audio files
    std::shared_ptr<sb::AudioClip> Audio_Song;  // null for a remote song until its audio is loaded
    std::string Audio_Song_Path;                // asset path of built-in audio ("" for remote songs)
    std::string link;                           // download address; empty for built-in audio
    std::string Artist;                         // imported songs: from the file's tags, may be empty
    std::string Audio_Song_File;                // imported songs: file name in the per-user music folder
};

struct DataSong {
    std::vector<Song> songs;

    // Reads the catalog's JSON form. Throws std::runtime_error naming the record and field at fault.
    static DataSong fromJson(const nlohmann::json& doc);
    // Reads assets/<path>; audio clips are loaded by the music player.
    static DataSong load(const std::string& path = "songs/catalog.json");
};
