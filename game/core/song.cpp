/*
 * Turns the catalog's JSON into Song records, all or nothing: one bad record throws and no partial
 * catalog is returned. Id_Song, Name_Song and typeSong are required; the other fields read here
 * fall back to 0 or an empty string when absent.
 */
#include "game/core/song.h"

#include <stdexcept>

#include "engine/assets/assets.h"
#include "engine/base/log.h"

DataSong DataSong::fromJson(const nlohmann::json& doc) {
    if (!doc.is_object() || !doc.contains("songs") || !doc["songs"].is_array())
        throw std::runtime_error("song catalog: expected {\"songs\": [...]}");
    DataSong out;
    std::size_t index = 0;
    for (const auto& j : doc["songs"]) {
        const std::string where = "song catalog: record " + std::to_string(index);
        try {
            Song s;
            s.Id_Song = j.at("Id_Song").get<std::int32_t>();
            s.Name_Song = j.at("Name_Song").get<std::string>();
            // Accepted either as a name or as a number, where 0 to 5 pass and 6 throws.
            const auto& t = j.at("typeSong");
            if (t.is_string()) {
                auto parsed = parseTypeSong(t.get<std::string>());
                if (!parsed) throw std::runtime_error("unknown typeSong '" + t.get<std::string>() + "'");
                s.typeSong = *parsed;
            } else {
                const int v = t.get<int>();
                if (v < 0 || v > 5) throw std::runtime_error("typeSong out of range");
                s.typeSong = static_cast<TypeSong>(v);
            }
            s.Currency = j.value("Currency", 0);
            s.Enable_Time = j.value("Enable_Time", 0);
            s.Time_Start = j.value("Time_Start", 0);
            s.Time_End = j.value("Time_End", 0);
            s.Time_Beat = j.value("Time_Beat", "");
            s.Time_Beat_Full = j.value("Time_Beat_Full", "");
            s.Name_Bin = j.value("Name_Bin", "");
            // The JSON value is a path, so it goes to Audio_Song_Path; the Audio_Song clip stays
            // null here.
            s.Audio_Song_Path = j.value("Audio_Song", "");
            s.link = j.value("link", "");
            out.songs.push_back(std::move(s));
        } catch (const nlohmann::json::exception& e) {
            // Both handlers are needed because json exceptions do not derive from
            // std::runtime_error. A third record without Id_Song is reported as "song catalog:
            // record 2: ...".
            throw std::runtime_error(where + ": " + e.what());
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(where + ": " + e.what());
        }
        ++index;
    }
    return out;
}

DataSong DataSong::load(const std::string& path) { return fromJson(sb::Assets::readJson(path)); }

