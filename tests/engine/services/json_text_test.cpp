/*
 * Checks that text with bytes that are not UTF-8 still comes out as JSON that parses, first
 * through the plain helper and then through a whole run summary.
 */
#include "engine/services/json_text.h"

#include <gtest/gtest.h>

#include "game/run/headless_run.h"

namespace {

TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "run.txt", "run.txt"},
        {"valid multibyte kept", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"lone high byte", "/tmp/\xFF.txt", "/tmp/\xEF\xBF\xBD.txt"},
        {"cut sequence at the end", "ab\xC3", "ab\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The JSON library throws by default when it prints a string that is not UTF-8. Parsing
        // the result again proves that it is valid JSON as well as correctly replaced.
        const std::string text = sb::jsonText(nlohmann::json{{"error", c.in}});
        EXPECT_EQ(nlohmann::json::parse(text)["error"], c.out);
    }
}

TEST(JsonText, ARunSummaryWithABadByteInItsErrorStillPrints) {
    RunSummary s;
    s.cause = RunCause::Error;
    s.error = "cannot read input script /tmp/\xFF.txt";
    std::string text;
    ASSERT_NO_THROW(text = toJson(s));
    EXPECT_EQ(nlohmann::json::parse(text)["error"], "cannot read input script /tmp/\xEF\xBF\xBD.txt");
}

}  // namespace
