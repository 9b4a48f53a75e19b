/*
 * Turns two JSON texts into changes to the song catalog. Both components register their text as a
 * remote configuration default at start, then parse that same text and write the result through
 * SoundManager, so without its instance or song data nothing is applied. The display order is
 * handled at once in start, the song list 0.2 s later from a routine. Parsing ends before the
 * catalog is touched, so a bad text is logged and dropped whole instead of being half applied.
 */
#include "game/frontend/config_list_song.h"

#include <nlohmann/json.hpp>

#include "engine/base/log.h"
#include "engine/services/remote_config.h"
#include "game/core/enums.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"

namespace {

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    // For " Default\n" the first kept index is 1 and the last is 7, so 7 - 1 + 1 = 7 characters
    // remain.
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

std::optional<ListSongRemote> ListSongRemote::parse(const std::string& text) {
    try {
        const auto j = nlohmann::json::parse(text);
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        ListSongRemote r;
        // A missing key takes the fallback given here, but a key holding the wrong kind of value
        // throws, and the catch below then rejects the whole text.
        r.Enable = j.value("Enable", 0);
        r.Original_Coin = j.value("Original_Coin", 0);
        r.VideoAds_Coin = j.value("VideoAds_Coin", 0);
        for (const auto& e : j.value("ListSong", nlohmann::json::array())) {
            ListSongRecord rec;
            rec.Id_Song = e.value("Id_Song", -1);
            rec.Name_Song = e.value("Name_Song", std::string());
            rec.Type_Song = e.value("Type_Song", std::string());
            rec.Currency_Song = e.value("Currency_Song", 0);
            // A negative price is raised to 0 and the record is kept.
            if (rec.Currency_Song < 0) rec.Currency_Song = 0;
            r.ListSong.push_back(rec);
        }
        return r;
    } catch (const std::exception& e) {
        sb::log::warning(std::string("ConfigListSong: the song list configuration is unreadable: ") + e.what());
        return std::nullopt;
    }
}

void ConfigListSong::reflect(sb::Fields& f) { f.field("defaultValues", defaultValues); }

void ConfigListSong::start() {
    sb::remoteConfig().setDefault("Remote_ListSong", defaultValues);
    sb::startRoutine(*this, loadLater());
}

sb::Routine ConfigListSong::loadLater() {
    co_await sb::WaitForSeconds{0.2f};
    loadRemoteConfigListSong();
}

void ConfigListSong::loadRemoteConfigListSong() {
    auto config = ListSongRemote::parse(defaultValues);
    SoundManager* sm = SoundManager::Instance();
    if (!config || !sm || !sm->dataSong) return;
    apply(*config, sm->dataSong->songs);
}

void ConfigListSong::apply(const ListSongRemote& config, std::vector<Song>& songs) {
    for (Song& s : songs) {
        const ListSongRecord* rec = nullptr;
        // The first record with a matching id wins; later duplicates are ignored.
        for (const auto& r : config.GetListSong())
            if (r.Id_Song == s.Id_Song) {
                rec = &r;
                break;
            }
        // Songs the configuration does not list keep the type and price they have.
        if (!rec) continue;
        if (PlayerPrefsController::getTypeMusic(s.Id_Song) == "Default") {
            s.typeSong = TypeSong::Default;
            continue;
        }
        // A type that is still unknown after trimming falls back to Default.
        s.typeSong = parseTypeSong(trim(rec->Type_Song)).value_or(TypeSong::Default);
        s.Currency = rec->Currency_Song;
    }
    // Enable gates only the coin values; the song types and prices above are applied whatever it
    // holds.
    if (config.Enable == 1) {
        Util::Original_Coin = config.Original_Coin;
        Util::VideoAds_Coin = config.VideoAds_Coin;
    }
}

void TestRemoteOderMusic::reflect(sb::Fields& f) { f.field("defaultValues", defaultValues); }

std::optional<std::vector<std::int32_t>> TestRemoteOderMusic::order(const std::string& text, std::int32_t n) {
    std::vector<std::int32_t> out;
    try {
        const auto j = nlohmann::json::parse(text);
        const auto& list = j.at("ListSong");
        // The list may be shorter than the catalog but not longer, so every index stored in the
        // result is below n.
        if (!list.is_array() || static_cast<std::int32_t>(list.size()) > n) throw std::runtime_error("bad ListSong");
        out.assign(list.size(), -1);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const int pos = list[i].at("Numerical_order").get<int>();
            if (pos < 0 || pos >= static_cast<int>(list.size()) || out[static_cast<std::size_t>(pos)] != -1)
                throw std::runtime_error("Numerical_order " + std::to_string(pos) + " is outside the list or repeated");
            // Orders 2, 0, 1 give {1, 2, 0}: entry 0 goes to position 2, entry 1 to 0, entry 2 to
            // 1. Since positions are in range and unrepeated, no -1 is left at the end.
            out[static_cast<std::size_t>(pos)] = static_cast<std::int32_t>(i);
        }
    } catch (const std::exception& e) {
        sb::log::warning(std::string("TestRemoteOderMusic: the display order is ignored: ") + e.what());
        return std::nullopt;
    }
    return out;
}

void TestRemoteOderMusic::start() {
    sb::remoteConfig().setDefault("Remote_Oder_Music", defaultValues);
    SoundManager* sm = SoundManager::Instance();
    if (!sm || !sm->dataSong) return;
    if (auto o = order(defaultValues, static_cast<std::int32_t>(sm->dataSong->songs.size()))) sm->idOderMusic = *o;
}
