/*
 * Checks that each song, button and ad sender builds one event with the right name and the right
 * parameters in order. A memory service stands in for the real one and keeps the events for
 * comparison with a table of expected lists. A second path sends through the file service and
 * parses the lines it wrote, which covers the stored types and time. The service is global, so
 * each part installs its own and puts the previous one back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/services/analytics.h"
#include "game/core/song.h"
#include "game/services/send_event_analytics.h"

namespace {

using P = sb::AnalyticsParam;
using E = SendEventAnalytics;

// Swaps in a memory service for its lifetime. The raw pointer is valid until the destructor
// installs the previous service again, which frees the memory one.
struct AnalyticsScope {
    sb::MemoryAnalytics* events;
    std::unique_ptr<sb::AnalyticsService> previous;
    AnalyticsScope() {
        auto m = std::make_unique<sb::MemoryAnalytics>();
        events = m.get();
        previous = sb::installAnalytics(std::move(m));
    }
    ~AnalyticsScope() { sb::installAnalytics(std::move(previous)); }
};

// The five parameters that open the song events. The id serves as the level too, as in the calls
// below.
std::vector<P> song(const char* id = "7") {
    return {P::text("song_id", id), P::text("song_name", "Kite Season"), P::text("type_song", "song_list"),
            P::text("level", id), P::text("unlock", "Ad")};
}
// Takes the first list by value, so the caller's list stays as it was and calls can be nested:
// plus(plus(song(), figures(99)), ...) gives 5 + 7 + 3 = 15 parameters for the fail event.
std::vector<P> plus(std::vector<P> a, const std::vector<P>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The run figures shared by the fail and result events. Only progress varies; the rest must equal
// the literals passed in the table, such as score 340 and playtime 61.
std::vector<P> figures(std::int64_t progress) {
    return {P::integer("progress", progress), P::integer("score", 340), P::integer("playtime", 61),
            P::integer("note_midi", 95),      P::integer("playtime_midi", 0), P::integer("currency", 0),
            P::text("type_currency", "")};
}

// One row of the table. The send is stored as a function because it must not run until a fresh
// service has been installed for that row.
struct Case {
    const char* what;
    std::function<void()> send;
    std::string event;
    std::vector<P> params;
};

TEST(SendEventAnalytics, EveryEventKindWithItsParametersInOrder) {
    const std::string s = "7", n = "Kite Season", t = "song_list", u = "Ad";
    // Song senders take id, name, type, level and unlock first, and the event lists them in that
    // order. The button sender differs: its first argument is the event name, its second names the
    // single parameter and its third is the value. An event name need not follow its method:
    // ContinueImpression sends song_impression. The lambdas capture the strings above by
    // reference, so the table must not outlive this test.
    const std::vector<Case> cases = {
        {"button", [] { E::SendEvent_Button_Click("button_click", "btnReplay", "success"); }, "button_click",
         {P::text("btnReplay", "success")}},
        {"tutorial", [] { E::SendEvent_Button_Click("tutorial_finish", "start", "success"); }, "tutorial_finish",
         {P::text("start", "success")}},
        {"revive", [&] { E::SendEvent_SongRevive(s, n, t, s, u); }, "song_revive", song()},
        {"suggest click", [&] { E::SendEvent_SongSuggestClick(s, n, t, s, u, "Suggestion"); }, "song_suggest_click",
         plus(song(), {P::text("item_source", "Suggestion")})},
        {"suggest show", [&] { E::SendEvent_SongSuggestShow(s, n, t, s, u, "Suggestion"); }, "song_suggest_show",
         plus(song(), {P::text("item_source", "Suggestion")})},
        {"fail", [&] { E::SendEvent_SongFailed(s, n, t, s, u, 99, 340, 61, 95, 0, 0, "", "", "Crane", "Yes"); },
         "song_fail",
         plus(plus(song(), figures(99)), {P::text("challenge", ""), P::text("obstacle", "Crane"),
                                          P::text("abletocontinue", "Yes")})},
        {"impression", [&] { E::SendEvent_ContinueImpression(s, n, t, s, u, "Gameplay"); }, "song_impression",
         plus(song(), {P::text("item_source", "Gameplay")})},
        {"result", [&] { E::SendEvent_SongResult(s, n, t, s, u, 42, 340, 61, 95, 0, 0, ""); }, "song_result",
         plus(song(), figures(42))},
        {"end", [&] { E::SendEvent_SongEnd(s, n, t, s, u); }, "song_end", song()},
        {"click", [&] { E::SendEvent_SongClick(s, n, t, s, u, "Suggestion"); }, "song_click",
         plus(song(), {P::text("item_source", "Suggestion")})},
        {"preview", [&] { E::SendEvent_SongPreview(s, n, t, s, u, "Suggestion"); }, "song_preview",
         plus(song(), {P::text("item_source", "Suggestion")})},
        {"unlock", [&] { E::SendEvent_SongUnlock(s, n, t, s, u, "Songlist", 4); }, "song_unlock",
         plus(song(), {P::text("item_source", "Songlist"), P::integer("accumulate", 4)})},
        // the response time is logged before the source; a play tap at :58 and a start at :03 give -55
        {"ap", [&] { E::SendEvent_SongAp(s, n, t, s, u, "Songlist", 3 - 58); }, "song_ap",
         plus(song(), {P::integer("response_time", -55), P::text("item_source", "Songlist")})},
        {"start", [&] { E::SendEvent_SongStart(s, n, t, s, u, "Songlist"); }, "song_start",
         plus(song(), {P::text("item_source", "Songlist")})},
        {"ad", [] { E::Send_AdEvent("ad_shown"); }, "ad_shown", {P::text("", "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new service for each row means the count must be exactly one, with nothing carried
        // over from the row before. The assertion on the count also guards the index that follows.
        AnalyticsScope scope;
        c.send();
        ASSERT_EQ(scope.events->events().size(), 1u);
        const sb::AnalyticsEvent& e = scope.events->events()[0];
        EXPECT_EQ(e.name, c.event);
        EXPECT_EQ(e.params, c.params);  // names, order and types (text or 64-bit integer)
    }
}

TEST(SendEventAnalytics, SongArgumentsFromACatalogEntry) {
    Song song;
    song.Id_Song = 7;
    song.Name_Song = "Kite Season";
    song.typeSong = TypeSong::Currency_Soft;
    // A catalog song fills both SongId and Level from its number, as text. Its type goes to
    // Unlock, while SongType is the fixed list name and does not become Currency_Soft.
    const auto a = E::of(song);
    EXPECT_EQ(a.SongId, "7");
    EXPECT_EQ(a.Level, "7");
    EXPECT_EQ(a.SongType, "song_list");
    EXPECT_EQ(a.Unlock, "Currency_Soft");
    EXPECT_EQ(a.SongName, "Kite Season");
}

// The local service writes what the operations built: one JSON line per event, parameters in order
// with their types.
TEST(SendEventAnalytics, LocalLogHoldsEachEventAsOneTypedLine) {
    const auto file = std::filesystem::path(SKYBEAT_BINARY_DIR) / "analytics_events_test.jsonl";
    // Lines left by an earlier run would upset the count of two. Removing a file that does not
    // exist is not an error.
    std::filesystem::remove(file);
    {
        // The clock is a function that returns a constant, so the time written to each line can be
        // compared exactly.
        auto previous = sb::installAnalytics(std::make_unique<sb::FileAnalytics>(file, [] { return 1.5; }));
        E::SendEvent_SongUnlock("7", "Kite Season", "song_list", "7", "Ad", "Songlist", 4);
        E::SendEvent_Button_Click("button_click", "btnNothanks", "success");
        // Putting the previous service back destroys the file service, so whatever it holds open
        // is released before the file is read below.
        sb::installAnalytics(std::move(previous));
    }
    std::ifstream in(file);
    std::vector<nlohmann::json> lines;
    // parse throws on a line that is not valid JSON, which fails the test, so a half-written or
    // merged line cannot pass unseen.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "song_unlock");
    const auto& p = lines[0]["params"];
    // Five song parameters, then the source at index 5 and the count at index 6.
    ASSERT_EQ(p.size(), 7u);
    // Whole objects are compared, so an extra or missing key fails as well as a wrong value. The
    // number below must be stored as an int, not as text.
    EXPECT_EQ(p[0], (nlohmann::json{{"name", "song_id"}, {"type", "string"}, {"value", "7"}}));
    EXPECT_EQ(p[5], (nlohmann::json{{"name", "item_source"}, {"type", "string"}, {"value", "Songlist"}}));
    EXPECT_EQ(p[6], (nlohmann::json{{"name", "accumulate"}, {"type", "int"}, {"value", 4}}));
    EXPECT_EQ(lines[1]["event"], "button_click");
    EXPECT_EQ(lines[1]["params"][0]["name"], "btnNothanks");
    EXPECT_DOUBLE_EQ(lines[1]["t"].get<double>(), 1.5);
}

}  // namespace
