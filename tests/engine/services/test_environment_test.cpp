// The variables cmake/tests.cmake sets reach every test, not only the first of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

TEST(TestEnvironment, EveryVariableReachesTheTest) {
    // Set first in the list, so a list cut after its first entry still reaches here and fails below.
    if (std::getenv("SKYBEAT_TEST_ENV") == nullptr) GTEST_SKIP() << "run through ctest to check its environment";
    EXPECT_EQ(env("SDL_VIDEODRIVER"), "offscreen");
    EXPECT_EQ(env("SDL_AUDIODRIVER"), "dummy");
    EXPECT_EQ(env("SKYBEAT_USER_DIR"), std::string(SKYBEAT_BINARY_DIR) + "/test-user");
    EXPECT_EQ(env("SKYBEAT_DATA_DIR"), std::string(SKYBEAT_SOURCE_DIR) + "/assets");
}

}  // namespace
