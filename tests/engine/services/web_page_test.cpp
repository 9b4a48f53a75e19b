// Opening web pages: only plain http(s) addresses go out, and the recorder keeps what was asked.
#include <gtest/gtest.h>

#include "engine/services/web_page.h"

namespace {

TEST(WebPage, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    };
    // The refused entries cover other schemes, an empty host, with or without a path after it, a
    // space inside the address, and an empty text.
    const Case cases[] = {{"https://skybeat.example.org/privacy", true}, {"http://127.0.0.1:8765/a", true},
                          {"file:///etc/passwd", false},               {"javascript:alert(1)", false},
                          {"https://", false},                         {"https:///path", false},
                          {"https://a b", false},                      {"", false}};
    sb::RecordingWebPageOpener pages;
    for (const Case& c : cases) {
        EXPECT_EQ(sb::isWebAddress(c.url), c.ok) << c.url;
        EXPECT_EQ(pages.open(c.url), c.ok) << c.url;
    }
    // Only accepted addresses are recorded, in the order they were opened. A refused one returns
    // false and leaves no entry.
    EXPECT_EQ(pages.opened, (std::vector<std::string>{"https://skybeat.example.org/privacy", "http://127.0.0.1:8765/a"}));
}

}  // namespace
