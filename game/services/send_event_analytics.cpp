/*
 * Turns game events into named parameter lists and logs them on the analytics service. Song events
 * start from songParams; the fail and result events add runFigures, and those that differ only in
 * name and source go through withSource. Nothing is stored between calls, and arguments are passed
 * on unchecked. The event and parameter names are the logged data's keys, so changing one splits
 * it from what was logged before.
 */
#include "game/services/send_event_analytics.h"

#include <vector>

#include "engine/services/analytics.h"
#include "game/core/song.h"

namespace {

using Params = std::vector<sb::AnalyticsParam>;

// The five leading parameters of a song event, in fixed order. All arguments are strings, so two
// swapped ones still compile and end up under each other's key.
Params songParams(const std::string& id, const std::string& name, const std::string& type, const std::string& level,
                  const std::string& unlock) {
    return {sb::AnalyticsParam::text("song_id", id), sb::AnalyticsParam::text("song_name", name),
            sb::AnalyticsParam::text("type_song", type), sb::AnalyticsParam::text("level", level),
            sb::AnalyticsParam::text("unlock", unlock)};
}

// Appends the seven figures shared by the fail and result events to a list that already holds the
// song parameters. Five neighbouring arguments before the currency type have the same integer type
// as it does, so their order at the call matters.
void runFigures(Params& p, std::int32_t progress, std::int32_t score, std::int32_t playTime, std::int32_t noteMidi,
                std::int32_t playTimeMidi, std::int32_t currency, const std::string& currencyType) {
    p.push_back(sb::AnalyticsParam::integer("progress", progress));
    p.push_back(sb::AnalyticsParam::integer("score", score));
    p.push_back(sb::AnalyticsParam::integer("playtime", playTime));
    p.push_back(sb::AnalyticsParam::integer("note_midi", noteMidi));
    p.push_back(sb::AnalyticsParam::integer("playtime_midi", playTimeMidi));
    p.push_back(sb::AnalyticsParam::integer("currency", currency));
    p.push_back(sb::AnalyticsParam::text("type_currency", currencyType));
}

// Logs the five song parameters followed by "item_source", six in all. Events with further
// parameters, such as song_unlock and song_ap, build their own lists because their order or
// content differs.
void withSource(const char* event, const std::string& id, const std::string& name, const std::string& type,
                const std::string& level, const std::string& unlock, const std::string& source) {
    Params p = songParams(id, name, type, level, unlock);
    p.push_back(sb::AnalyticsParam::text("item_source", source));
    // The list is handed over by move and must not be used after this.
    sb::analytics().logEvent(event, std::move(p));
}

}  // namespace

// The decimal id serves twice: a song with Id_Song 12 gives "12" as both SongId and Level. The
// result holds its own strings, so it does not depend on `song` afterwards.
SendEventAnalytics::SongArgs SendEventAnalytics::of(const Song& song) {
    const std::string id = std::to_string(song.Id_Song);
    return {id, song.Name_Song, "song_list", id, std::string(typeSongName(song.typeSong))};
}

// Here the caller chooses the keys too: `obj` is the parameter's name and `value` its content, so
// obj "button" with value "play" logs button = play under the event `nameEvent`.
void SendEventAnalytics::SendEvent_Button_Click(const std::string& nameEvent, const std::string& obj,
                                                const std::string& value) {
    sb::analytics().logEvent(nameEvent, {sb::AnalyticsParam::text(obj, value)});
}

// Carries the five song parameters alone, with neither source nor run figures.
void SendEventAnalytics::SendEvent_SongRevive(const std::string& SongId, const std::string& SongName,
                                              const std::string& SongType, const std::string& Level,
                                              const std::string& Unlock) {
    sb::analytics().logEvent("song_revive", songParams(SongId, SongName, SongType, Level, Unlock));
}

// The click counterpart of song_suggest_show. Both have the same six parameters, which lets the
// two be compared field by field.
void SendEventAnalytics::SendEvent_SongSuggestClick(const std::string& SongId, const std::string& SongName,
                                                    const std::string& SongType, const std::string& Level,
                                                    const std::string& Unlock, const std::string& item_source) {
    withSource("song_suggest_click", SongId, SongName, SongType, Level, Unlock, item_source);
}

void SendEventAnalytics::SendEvent_SongSuggestShow(const std::string& SongId, const std::string& SongName,
                                                   const std::string& SongType, const std::string& Level,
                                                   const std::string& Unlock, const std::string& item_source) {
    withSource("song_suggest_show", SongId, SongName, SongType, Level, Unlock, item_source);
}

// The longest event: five song parameters, seven run figures and three texts of its own, 15 in
// all. The first twelve match song_result, so a change in runFigures alters both events.
// AbleToContinue is a text, so the caller decides how yes and no are spelled.
void SendEventAnalytics::SendEvent_SongFailed(const std::string& SongId, const std::string& SongName,
                                              const std::string& SongType, const std::string& Level,
                                              const std::string& Unlock, std::int32_t Progress, std::int32_t Score,
                                              std::int32_t PlayTime, std::int32_t NoteMidi, std::int32_t PlayTimeMidi,
                                              std::int32_t Currency, const std::string& CurrencyType,
                                              const std::string& Challenge, const std::string& Obstacle,
                                              const std::string& AbleToContinue) {
    Params p = songParams(SongId, SongName, SongType, Level, Unlock);
    runFigures(p, Progress, Score, PlayTime, NoteMidi, PlayTimeMidi, Currency, CurrencyType);
    p.push_back(sb::AnalyticsParam::text("challenge", Challenge));
    p.push_back(sb::AnalyticsParam::text("obstacle", Obstacle));
    p.push_back(sb::AnalyticsParam::text("abletocontinue", AbleToContinue));
    sb::analytics().logEvent("song_fail", std::move(p));
}

// Logged as "song_impression", a name that does not mention the continue offer; look for that one
// in the logged data.
void SendEventAnalytics::SendEvent_ContinueImpression(const std::string& SongId, const std::string& SongName,
                                                      const std::string& SongType, const std::string& Level,
                                                      const std::string& Unlock, const std::string& item_source) {
    withSource("song_impression", SongId, SongName, SongType, Level, Unlock, item_source);
}

// The same twelve parameters as the start of song_fail, without the challenge, obstacle and
// continue texts.
void SendEventAnalytics::SendEvent_SongResult(const std::string& SongId, const std::string& SongName,
                                              const std::string& SongType, const std::string& Level,
                                              const std::string& Unlock, std::int32_t Progress, std::int32_t Score,
                                              std::int32_t PlayTime, std::int32_t NoteMidi, std::int32_t PlayTimeMidi,
                                              std::int32_t Currency, const std::string& CurrencyType) {
    Params p = songParams(SongId, SongName, SongType, Level, Unlock);
    runFigures(p, Progress, Score, PlayTime, NoteMidi, PlayTimeMidi, Currency, CurrencyType);
    sb::analytics().logEvent("song_result", std::move(p));
}

// Has the same content as song_revive, so only the event name tells them apart. Figures of the run
// go out with song_result or song_fail instead.
void SendEventAnalytics::SendEvent_SongEnd(const std::string& SongId, const std::string& SongName,
                                           const std::string& SongType, const std::string& Level,
                                           const std::string& Unlock) {
    sb::analytics().logEvent("song_end", songParams(SongId, SongName, SongType, Level, Unlock));
}

// Shares its parameter layout with song_preview and song_start; `item_source` is passed on as the
// caller spells it.
void SendEventAnalytics::SendEvent_SongClick(const std::string& SongId, const std::string& SongName,
                                             const std::string& SongType, const std::string& Level,
                                             const std::string& Unlock, const std::string& item_source) {
    withSource("song_click", SongId, SongName, SongType, Level, Unlock, item_source);
}

void SendEventAnalytics::SendEvent_SongPreview(const std::string& SongId, const std::string& SongName,
                                               const std::string& SongType, const std::string& Level,
                                               const std::string& Unlock, const std::string& item_source) {
    withSource("song_preview", SongId, SongName, SongType, Level, Unlock, item_source);
}

// Adds the accumulated count after the source, for seven parameters. withSource logs immediately
// and leaves no room for an extra one, so the list is built here.
void SendEventAnalytics::SendEvent_SongUnlock(const std::string& SongId, const std::string& SongName,
                                              const std::string& SongType, const std::string& Level,
                                              const std::string& Unlock, const std::string& item_source,
                                              std::int32_t NumAccumulate) {
    Params p = songParams(SongId, SongName, SongType, Level, Unlock);
    p.push_back(sb::AnalyticsParam::text("item_source", item_source));
    p.push_back(sb::AnalyticsParam::integer("accumulate", NumAccumulate));
    sb::analytics().logEvent("song_unlock", std::move(p));
}

// Like song_unlock this has seven parameters, but the integer comes before the source; keep that
// order when merging the two.
void SendEventAnalytics::SendEvent_SongAp(const std::string& SongId, const std::string& SongName,
                                          const std::string& SongType, const std::string& Level,
                                          const std::string& Unlock, const std::string& ItemSource,
                                          std::int32_t ResponseTime) {
    Params p = songParams(SongId, SongName, SongType, Level, Unlock);
    p.push_back(sb::AnalyticsParam::integer("response_time", ResponseTime));
    p.push_back(sb::AnalyticsParam::text("item_source", ItemSource));
    sb::analytics().logEvent("song_ap", std::move(p));
}

// Takes the source under the name ItemSource but logs it as "item_source", the same key the other
// events use.
void SendEventAnalytics::SendEvent_SongStart(const std::string& SongId, const std::string& SongName,
                                             const std::string& SongType, const std::string& Level,
                                             const std::string& Unlock, const std::string& ItemSource) {
    withSource("song_start", SongId, SongName, SongType, Level, Unlock, ItemSource);
}

// The caller supplies the whole event name, and no song or run data goes with it.
void SendEventAnalytics::Send_AdEvent(const std::string& name) {
    sb::analytics().logEvent(name, {sb::AnalyticsParam::text("", "")});
}
