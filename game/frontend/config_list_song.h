#pragma once
// The song list's configuration, applied to the catalog before the list is built: per song its unlock
// type and price (a song the player already unlocked stays free), and the coin video's reward
// (`ConfigListSong`, "Remote_ListSong"); and the display order of the songs (`TestRemoteOderMusic`,
// "Remote_Oder_Music"). Both read the in-app default text they register; bad text changes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/routine/routine.h"
#include "game/core/song.h"

struct ListSongRecord {
    std::int32_t Id_Song = 0;
    std::string Name_Song;
    std::string Type_Song;
    std::int32_t Currency_Song = 0;
};

struct ListSongRemote {
    std::int32_t Enable = 0;
    std::int32_t Original_Coin = 0;
    std::int32_t VideoAds_Coin = 0;
    std::vector<ListSongRecord> ListSong;
    const std::vector<ListSongRecord>& GetListSong() const { return ListSong; }
    // nullopt (with a warning) for text that is not such an object.
    static std::optional<ListSongRemote> parse(const std::string& text);
};

class ConfigListSong : public sb::ComponentOf<ConfigListSong> {
public:
    static constexpr const char* kTypeName = "ConfigListSong";
    std::string defaultValues;

    void reflect(sb::Fields& f) override;
    void start() override;
    void loadRemoteConfigListSong();
    // Merges the configuration into `songs` (stored "Default" unlocks kept) and copies the coin values.
    static void apply(const ListSongRemote& config, std::vector<Song>& songs);

private:
    sb::Routine loadLater();
};

class TestRemoteOderMusic : public sb::ComponentOf<TestRemoteOderMusic> {
public:
    static constexpr const char* kTypeName = "TestRemoteOderMusic";
    std::string defaultValues;

    void reflect(sb::Fields& f) override;
    void start() override;
    // Catalog index per list position from the text; nullopt when an order is outside [0, songCount),
    // repeated, or the text is unreadable.
    static std::optional<std::vector<std::int32_t>> order(const std::string& text, std::int32_t songCount);
};
