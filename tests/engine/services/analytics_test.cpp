/*
 * Checks what is kept of logged events, in the file and in memory. The file tests log through one
 * instance and read the lines back from disk, both while it is open and after it has gone. The
 * last test swaps the process-wide service for one with a fixed clock and puts the old one back.
 */
#include "engine/services/analytics.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/base/log.h"
#include "support/temp_folder.h"

using sb::AnalyticsParam;
using sb::test::TempFolder;

namespace {

// A file that cannot be opened gives an empty list, so a missing file shows up as a wrong line
// count.
std::vector<std::string> lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(FileAnalytics, WritesOneJsonLinePerEventWithOrderedTypedParams) {
    TempFolder dir;
    double now = 1.5;
    {
        // The clock reads now by reference, so changing the variable between calls changes the
        // time stamped on the next event.
        sb::FileAnalytics analytics(dir / "analytics.jsonl", [&] { return now; });
        analytics.logEvent("song_ap", {AnalyticsParam::text("song_id", "7"), AnalyticsParam::text("level", "7"),
                                       AnalyticsParam::integer("response_time", -55),
                                       AnalyticsParam::text("item_source", "Songlist")});
        now = 2.25;
        // 1LL << 40 does not fit in 32 bits, so a narrower integer anywhere on the way to the file
        // would show.
        analytics.logEvent("progress", {AnalyticsParam::real("share", 0.999),
                                        AnalyticsParam::integer("big", 1LL << 40)});
        analytics.logEvent("button_click", {AnalyticsParam::text("", "")});
        ASSERT_EQ(analytics.events().size(), 3u);
        EXPECT_EQ(analytics.events()[1].t, 2.25);
        // Each line is on disk as soon as it is logged.
        EXPECT_EQ(lines(dir / "analytics.jsonl").size(), 3u);
    }
    auto written = lines(dir / "analytics.jsonl");
    ASSERT_EQ(written.size(), 3u);
    // Comparing the whole text fixes the order of the keys as well as the values. The parameters
    // are an array, so they keep the order of the call.
    EXPECT_EQ(written[0],
              R"({"event":"song_ap","params":[{"name":"song_id","type":"string","value":"7"},)"
              R"({"name":"level","type":"string","value":"7"},{"name":"response_time","type":"int","value":-55},)"
              R"({"name":"item_source","type":"string","value":"Songlist"}],"t":1.5})");
    auto second = nlohmann::json::parse(written[1]);
    EXPECT_EQ(second["params"][0]["type"], "double");
    EXPECT_EQ(second["params"][0]["value"], 0.999);
    EXPECT_EQ(second["params"][1]["value"], 1LL << 40);
    EXPECT_EQ(written[2], R"({"event":"button_click","params":[{"name":"","type":"string","value":""}],"t":2.25})");

    // A later run appends.
    sb::FileAnalytics again(dir / "analytics.jsonl", [] { return 0.0; });
    again.logEvent("song_start", {});
    EXPECT_EQ(lines(dir / "analytics.jsonl").size(), 4u);
    // The file holds all four lines, but an instance only lists the events logged through itself.
    EXPECT_EQ(again.events().size(), 1u);
}

TEST(FileAnalytics, BadTextsAndAnUnwritableFileDoNotStopTheGame) {
    TempFolder dir;
    {
        sb::FileAnalytics analytics(dir / "analytics.jsonl", [] { return 0.0; });
        // \xE9 opens a three-byte sequence but a space follows, and \xFF is never valid UTF-8.
        // Each becomes one replacement character, EF BF BD, and the space between them stays. JSON
        // has no way to write NaN, so it is stored as null.
        analytics.logEvent("song_click", {AnalyticsParam::text("song_name", "caf\xE9 \xFF"),
                                          AnalyticsParam::real("nan", std::nan(""))});
    }
    auto written = lines(dir / "analytics.jsonl");
    ASSERT_EQ(written.size(), 1u);
    auto parsed = nlohmann::json::parse(written[0]);
    EXPECT_EQ(parsed["params"][0]["value"], "caf\xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_TRUE(parsed["params"][1]["value"].is_null());

    sb::log::Capture log;
    // The parent folder does not exist, so the file cannot be created. The event must still be
    // kept in memory, and the error must name the path.
    sb::FileAnalytics nowhere(dir / "missing-folder" / "analytics.jsonl", [] { return 0.0; });
    nowhere.logEvent("song_end", {AnalyticsParam::text("song_id", "1")});
    EXPECT_EQ(nowhere.events().size(), 1u);
    EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "missing-folder"));
}

TEST(Analytics, ProcessWideServiceKeepsEventsInMemoryByDefault) {
    // Installing hands back the service that was there before. It is kept so that later tests in
    // this process find it again.
    auto previous = sb::installAnalytics(std::make_unique<sb::MemoryAnalytics>([] { return 3.0; }));
    sb::analytics().logEvent("tutorial_finish", {AnalyticsParam::text("start", "success")});
    ASSERT_EQ(sb::analytics().events().size(), 1u);
    const auto& e = sb::analytics().events()[0];
    EXPECT_EQ(e.name, "tutorial_finish");
    EXPECT_EQ(e.params, std::vector<AnalyticsParam>{AnalyticsParam::text("start", "success")});
    EXPECT_EQ(e.t, 3.0);
    sb::installAnalytics(std::move(previous));
}

}  // namespace
