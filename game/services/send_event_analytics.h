#pragma once
// The game's analytics events, one operation per event kind. Each builds its parameter list in the
// order the analytics dashboards expect and logs it at once on the engine's analytics service.
// Integers are taken as 32-bit values and logged as 64-bit ones.
#include <cstdint>
#include <string>

struct Song;

class SendEventAnalytics {
public:
    // The five song parameters every song event starts with, as the callers pass them.
    struct SongArgs {
        std::string SongId, SongName, SongType, Level, Unlock;
    };
    // A catalog song as every caller describes it: id in decimal, "song_list", the id again as the
    // level, and the name of its unlock type.
    static SongArgs of(const Song& song);

    static void SendEvent_Button_Click(const std::string& nameEvent, const std::string& obj, const std::string& value);
    static void SendEvent_SongRevive(const std::string& SongId, const std::string& SongName, const std::string& SongType,
                                     const std::string& Level, const std::string& Unlock);
    static void SendEvent_SongSuggestClick(const std::string& SongId, const std::string& SongName,
                                           const std::string& SongType, const std::string& Level,
                                           const std::string& Unlock, const std::string& item_source);
    static void SendEvent_SongSuggestShow(const std::string& SongId, const std::string& SongName,
                                          const std::string& SongType, const std::string& Level,
                                          const std::string& Unlock, const std::string& item_source);
    static void SendEvent_SongFailed(const std::string& SongId, const std::string& SongName, const std::string& SongType,
                                     const std::string& Level, const std::string& Unlock, std::int32_t Progress,
                                     std::int32_t Score, std::int32_t PlayTime, std::int32_t NoteMidi,
                                     std::int32_t PlayTimeMidi, std::int32_t Currency, const std::string& CurrencyType,
                                     const std::string& Challenge, const std::string& Obstacle,
                                     const std::string& AbleToContinue);
    static void SendEvent_ContinueImpression(const std::string& SongId, const std::string& SongName,
                                             const std::string& SongType, const std::string& Level,
                                             const std::string& Unlock, const std::string& item_source);
    static void SendEvent_SongResult(const std::string& SongId, const std::string& SongName, const std::string& SongType,
                                     const std::string& Level, const std::string& Unlock, std::int32_t Progress,
                                     std::int32_t Score, std::int32_t PlayTime, std::int32_t NoteMidi,
                                     std::int32_t PlayTimeMidi, std::int32_t Currency, const std::string& CurrencyType);
    static void SendEvent_SongEnd(const std::string& SongId, const std::string& SongName, const std::string& SongType,
                                  const std::string& Level, const std::string& Unlock);
    static void SendEvent_SongClick(const std::string& SongId, const std::string& SongName, const std::string& SongType,
                                    const std::string& Level, const std::string& Unlock, const std::string& item_source);
    static void SendEvent_SongPreview(const std::string& SongId, const std::string& SongName,
                                      const std::string& SongType, const std::string& Level, const std::string& Unlock,
                                      const std::string& item_source);
    static void SendEvent_SongUnlock(const std::string& SongId, const std::string& SongName, const std::string& SongType,
                                     const std::string& Level, const std::string& Unlock,
                                     const std::string& item_source, std::int32_t NumAccumulate);
    // The response time is logged before the source, although it comes last here.
    static void SendEvent_SongAp(const std::string& SongId, const std::string& SongName, const std::string& SongType,
                                 const std::string& Level, const std::string& Unlock, const std::string& ItemSource,
                                 std::int32_t ResponseTime);
    static void SendEvent_SongStart(const std::string& SongId, const std::string& SongName, const std::string& SongType,
                                    const std::string& Level, const std::string& Unlock, const std::string& ItemSource);
    static void Send_AdEvent(const std::string& name);
};
