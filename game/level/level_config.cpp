/*
 * Turns the configuration text into per-level obstacle lists, draws ids from them by a weighted
 * roll and counts down their uses. parseText does the strict reading, and
 * paseStringRemoteFromToJson swaps its result into listLevel only when the whole text is good.
 * Draws and removeId then work on listLevel, while defaultValues keeps the full limits for the
 * next reset. A separate path converts a level JSON file to text for display and does not touch
 * listLevel.
 */
#include "game/level/level_config.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/services/remote_config.h"
#include "engine/ui/text.h"

namespace {

// Keeps empty parts and returns at least one part, so "a||" gives "a" and "". The parts are views
// into s, which must outlive them, and sep must not be empty or the loop would not advance.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        const auto at = s.find(sep, from);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(from));
            return out;
        }
        out.push_back(s.substr(from, at - from));
        from = at + sep.size();
    }
}

std::optional<std::int32_t> parseInt(std::string_view s) {
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return std::nullopt;
    // from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
    s = s.substr(b, s.find_last_not_of(ws) - b + 1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Requiring the whole text to be consumed rejects "12a" and "3.5"; a value too large for 32
    // bits fails through ec.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string clip(std::string_view s) {
    return std::string(s.size() > 60 ? s.substr(0, 60) : s);
}

}  // namespace

void Obstacle::reflect(sb::Fields& f) {
    f.field("ID_Obstacle", ID_Obstacle);
    f.field("Name_Obstacle", Name_Obstacle);
    f.field("Weight_Min", Weight_Min);
    f.field("Weight_Max", Weight_Max);
    f.field("Limit", Limit);
}

void LevelGames::reflect(sb::Fields& f) {
    f.field("Level", Level);
    f.field("ListObstacle", ListObstacle);
}

// One bad obstacle fails the whole text and leaves no levels, so a caller never gets a partial
// configuration. For example, "h||a;3,Jump,1,40,2||b" gives level 0 with obstacle 3, and level 1
// with an empty list. A trailing "||" adds one more empty level.
LevelConfigParse LevelConfig::parseText(std::string_view text) {
    LevelConfigParse out;
    const auto head = text.find("||");
    // With no "||" at all only the first character goes (the reader's Substring(IndexOf + 2)).
    std::string_view rest = head == std::string_view::npos ? (text.empty() ? text : text.substr(1))
                                                          : text.substr(head + 2);
    const auto blocks = split(rest, "||");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        LevelGames level;
        // The number comes from the block's position; the label in the block is not consulted.
        level.Level = static_cast<std::int32_t>(i);
        const auto fields = split(blocks[i], ";");
        for (std::size_t j = 1; j < fields.size(); ++j) {
            const auto parts = split(fields[j], ",");
            const std::string where =
                "Remote_Level: level " + std::to_string(i) + ", obstacle " + std::to_string(j) + " ('" + clip(fields[j]) + "')";
            // Fields beyond the fifth are ignored.
            if (parts.size() < 5) {
                out.error = where + " has " + std::to_string(parts.size()) + " fields, 5 needed";
                out.levels.clear();
                return out;
            }
            Obstacle o;
            const auto id = parseInt(parts[0]), lo = parseInt(parts[2]), hi = parseInt(parts[3]), lim = parseInt(parts[4]);
            if (!id || !lo || !hi || !lim) {
                out.error = where + ": a number field is not a whole number";
                out.levels.clear();
                return out;
            }
            o.ID_Obstacle = *id;
            o.Name_Obstacle = std::string(parts[1]);
            o.Weight_Min = *lo;
            o.Weight_Max = *hi;
            o.Limit = *lim;
            level.ListObstacle.push_back(std::move(o));
        }
        out.levels.push_back(std::move(level));
    }
    // Two levels are the least allowed because the caller logs listLevel[1] after a successful
    // parse.
    if (out.levels.size() < 2) {
        out.error = "Remote_Level: " + std::to_string(out.levels.size()) + " level(s), at least 2 needed";
        out.levels.clear();
    }
    return out;
}

bool LevelConfig::paseStringRemoteFromToJson(std::string_view stRemote) {
    auto parsed = parseText(stRemote);
    // Set even when the text is rejected, so ensureParsed does not parse and log the same failure
    // again.
    parsed_ = true;
    if (!parsed.ok()) {
        sb::log::error(parsed.error + "; the configuration is left as it was");
        return false;
    }
    listLevel = std::move(parsed.levels);
    sb::log::info("listIdRandom = " + std::to_string(listLevel.size()));
    sb::log::info("listIdRandom[i].ListObstacle = " + std::to_string(listLevel[1].ListObstacle.size()));
    if (listLevel.size() < 10)
        sb::log::warning("Remote_Level: only " + std::to_string(listLevel.size()) +
                         " levels; higher obstacle levels plan plain platforms only");
    return true;
}

// The first entry that has the roll inside its inclusive band and still has uses wins. Used-up
// entries are passed over, so a later overlapping band can take their rolls. With id 3 on 1..40 at
// limit 0 and id 5 on 30..60 at limit 1, roll 35 gives 5, while roll 20 falls through to 0.
std::int32_t LevelConfig::chooseForRoll(const std::vector<Obstacle>& obstacles, int roll) {
    for (const auto& o : obstacles) {
        if (roll < o.Weight_Min || roll > o.Weight_Max) continue;
        // Id 0, the plain platform, can be chosen whatever its limit.
        if (o.Limit > 0 || o.ID_Obstacle == 0) return o.ID_Obstacle;
    }
    return 0;
}

std::int32_t LevelConfig::getRandomOstacle(const std::vector<Obstacle>& obstacles) {
    // The upper bound is exclusive, so the roll is 1..100.
    return chooseForRoll(obstacles, sb::random().range(1, 101));
}

// Drawing does not use up a limit; the caller reports the use through removeId. A level outside
// the list gives the plain platform.
std::int32_t LevelConfig::getRandomId(std::int32_t lv) {
    if (lv < 0 || lv >= static_cast<std::int32_t>(listLevel.size())) return 0;
    return getRandomOstacle(listLevel[static_cast<std::size_t>(lv)].ListObstacle);
}

// Takes one use from the entries with this id. With a limit of 2, two calls bring it to 0, after
// which chooseForRoll skips the entry unless its id is 0, and a third call erases it.
void LevelConfig::removeId(std::int32_t lv, std::int32_t id) {
    if (lv < 0 || lv >= static_cast<std::int32_t>(listLevel.size())) return;
    auto& list = listLevel[static_cast<std::size_t>(lv)].ListObstacle;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].ID_Obstacle != id) continue;
        if (list[k].Limit >= 1) {
            --list[k].Limit;
            continue;
        }
        // The erase shifts later entries down, so the loop stops here; further entries with the
        // same id keep their count in this call.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
        sb::log::info("removeId =" + std::to_string(id));
        return;
    }
}

// Parsing again brings back both the spent limits and the erased entries, since removeId changes
// only listLevel. If the text is rejected, the spent limits stay.
void LevelConfig::resetListId() { paseStringRemoteFromToJson(defaultValues); }

void LevelConfig::ensureParsed() {
    // Without this guard a later call would refill limits already used in the run.
    if (parsed_) return;
    // start may not have run yet, so the instance is filled in here, but one that is already set
    // is kept.
    if (!instance) instance = this;
    paseStringRemoteFromToJson(defaultValues);
}

void LevelConfig::start() {
    instance = this;
    sb::remoteConfig().setDefault(kRemoteKey, defaultValues);
    // This fills stringRemote and the text widget only; the levels parsed below still come from
    // defaultValues.
    if (paserJson) paseJsonToStringFromRemote();
    // Parsed at start even if the level builder already asked for it: a later start is a fresh run.
    paseStringRemoteFromToJson(defaultValues);
}

// A missing key, a wrong type or malformed JSON throws a json exception, and the partly built
// result is dropped with it. Unlike parseInt, the library's number conversion accepts a fraction
// and cuts it, so 3.7 is read as 3.
std::optional<LevelRemote> LevelConfig::parseLevelJson(std::string_view text, std::string* error) {
    try {
        const auto doc = nlohmann::json::parse(text);
        LevelRemote out;
        for (const auto& lv : doc.at("ListLevel")) {
            LevelGames g;
            g.Level = lv.at("Level").get<std::int32_t>();
            for (const auto& o : lv.at("ListObstacle")) {
                Obstacle ob;
                ob.ID_Obstacle = o.at("ID_Obstacle").get<std::int32_t>();
                ob.Name_Obstacle = o.at("Name_Obstacle").get<std::string>();
                ob.Weight_Min = o.at("Weight_Min").get<std::int32_t>();
                ob.Weight_Max = o.at("Weight_Max").get<std::int32_t>();
                ob.Limit = o.at("Limit").get<std::int32_t>();
                g.ListObstacle.push_back(std::move(ob));
            }
            out.ListLevel.push_back(std::move(g));
        }
        return out;
    } catch (const nlohmann::json::exception& e) {
        // The error pointer may be null, in which case nullopt is the only sign of failure.
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// A successful result holds at least the header, so an empty string means failure even when no
// error pointer is given.
std::string LevelConfig::toConfigText(const LevelRemote& remote, std::string* error) {
    std::string text = "ID_Obstacle,Name_Obstacle,Weight_Min,Weight_Max,Limit";
    auto fields = [](const Obstacle& o) {
        std::string out = std::to_string(o.ID_Obstacle);
        out.append(",").append(o.Name_Obstacle).append(",").append(std::to_string(o.Weight_Min));
        out.append(",").append(std::to_string(o.Weight_Max)).append(",").append(std::to_string(o.Limit));
        return out;
    };
    // The level number appears only in the error message; in the text a level is known by its
    // order alone.
    for (const auto& lv : remote.ListLevel) {
        if (lv.ListObstacle.empty()) {
            if (error) *error = std::string("level ").append(std::to_string(lv.Level)).append(" has no obstacle");
            return {};
        }
        text.append("||").append(fields(lv.ListObstacle.front()));
        for (std::size_t k = 1; k < lv.ListObstacle.size(); ++k) text.append(";").append(fields(lv.ListObstacle[k]));
    }
    return text;
}

std::optional<std::string> LevelConfig::paseJsonToStringFromRemote() {
    const auto path = sb::readOnlyDataDir() / "listLevelJson.json";
    auto file = sb::readFileText(path);
    if (!file) {
        sb::log::error("level JSON: " + file.error().text());
        return std::nullopt;
    }
    std::string error;
    auto remote = parseLevelJson(*file, &error);
    if (!remote) {
        sb::log::error("level JSON: " + path.string() + ": " + error);
        return std::nullopt;
    }
    sb::log::info("listObstacle " + std::to_string(remote->ListLevel.size()));
    auto text = toConfigText(*remote, &error);
    // The string is still empty after a successful parseLevelJson, so text here can only come from
    // toConfigText.
    if (!error.empty()) {
        sb::log::error("level JSON: " + path.string() + ": " + error);
        return std::nullopt;
    }
    stringRemote = text;
    if (txtStringRemote) showTextOn(txtStringRemote.get(), text);
    return text;
}

// parsed_ is not bound, so a listLevel set through these fields does not count as parsed, and
// ensureParsed will replace it if defaultValues is well formed.
void LevelConfig::reflect(sb::Fields& f) {
    f.field("defaultValues", defaultValues);
    f.field("enable", enable);
    f.field("listLevel", listLevel);
    f.field("paserJson", paserJson);
    f.field("txtStringRemote", txtStringRemote);
}

// The callbacks capture this and must not outlive the component. They drop the return values, so a
// failure shows only in the log.
void LevelConfig::operations(sb::Operations& ops) {
    ops.add("resetListId", [this] { resetListId(); });
    ops.add("paseJsonToStringFromRemote", [this] { paseJsonToStringFromRemote(); });
    ops.addString("paseStringRemoteFromToJson", [this](const std::string& s) { paseStringRemoteFromToJson(s); });
}

// The values read are thrown away, but reading them still checks the file: an absent key takes the
// default, while a wrong type throws and leaves the shown text unchanged.
void PaserJsonToStringFormat::paseJsonToStringFromRemote() {
    const auto path = sb::readOnlyDataDir() / "listLevelJson.json";
    auto file = sb::readFileText(path);
    if (!file) {
        sb::log::error("level JSON: " + file.error().text());
        return;
    }
    // Read in the older layout and discarded: the tool only shows its header.
    try {
        const auto doc = nlohmann::json::parse(*file);
        (void)doc.value("Enable", 0);
        // The document is const, and indexing a const json object with an absent key is undefined,
        // so the key is tested first.
        if (doc.contains("ListLv1"))
            for (const auto& r : doc["ListLv1"]) (void)r.value("ID_Obstacle", 0);
    } catch (const nlohmann::json::exception& e) {
        sb::log::error("level JSON: " + path.string() + ": " + e.what());
        return;
    }
    stringRemote = "Level,ListObstacle,ID_Obstacle,Name_Obstacle,Weight_Min,Weight_Max";
    if (txtStringRemote) showTextOn(txtStringRemote.get(), stringRemote);
}

void PaserJsonToStringFormat::reflect(sb::Fields& f) { f.field("txtStringRemote", txtStringRemote); }

void PaserJsonToStringFormat::operations(sb::Operations& ops) {
    ops.add("paseJsonToStringFromRemote", [this] { paseJsonToStringFromRemote(); });
}

void showTextOn(sb::GameObject* go, const std::string& text) {
    // A null object is ignored without a warning; only an object lacking a Text is reported.
    if (!go) return;
    if (auto* t = go->getComponent<sb::Text>()) t->setText(text);
    else sb::log::warning("LevelConfig: '" + go->name + "' has no Text to show the configuration on");
}
