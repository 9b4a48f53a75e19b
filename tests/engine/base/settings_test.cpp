/*
 * Checks the typed getters of Settings, and then LocalDeviceInfo, which takes its answers from
 * settings and environment variables. A missing key quietly gives the caller's default, a value of
 * the wrong type gives the default with a warning, and text that can't be used gives empty
 * settings with an error. The device tests hold EnvVar objects for the variables involved, so the
 * machine's own environment does not decide the result.
 */
#include "engine/base/settings.h"

#include <gtest/gtest.h>

#include "engine/services/device_info.h"
#include "engine/base/log.h"
#include "support/temp_folder.h"

namespace {

TEST(Settings, TypedGettersWithDottedKeysAndDefaults) {
    sb::log::Capture log;
    auto s = sb::Settings::fromText(R"({
        "web": {"max_bytes": 5000000000, "timeout_seconds": 30},
        "name": "Skybeat", "flag": true, "ratio": 0.5, "count": 3,
        "wrong": "3", "huge": 3000000000
    })");
    // 5000000000 is above the 32-bit limit of 2147483647, so it needs the 64-bit getter.
    EXPECT_EQ(s.getInt64("web.max_bytes", 0), 5000000000LL);
    EXPECT_EQ(s.getInt("web.timeout_seconds", 0), 30);
    EXPECT_EQ(s.getString("name"), "Skybeat");
    EXPECT_TRUE(s.getBool("flag", false));
    EXPECT_EQ(s.getFloat("ratio", 0.0f), 0.5f);
    EXPECT_EQ(s.getDouble("count", 0.0), 3.0);  // a whole number is a number
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(s.getInt("absent", 7), 7);
    EXPECT_EQ(s.getInt("web.absent.deeper", 7), 7);
    EXPECT_EQ(s.getInt("name.inner", 7), 7);  // a text has no members
    EXPECT_TRUE(log.lines().empty()) << "a missing key is not worth a line";

    EXPECT_EQ(s.getInt("wrong", 7), 7);
    EXPECT_EQ(s.getInt("huge", 7), 7);  // does not fit 32 bits
    EXPECT_EQ(s.getInt("ratio", 7), 7);
    EXPECT_FALSE(s.getBool("count", false));
    // One line for each of the four mismatches above: a text, a number too large, a fraction read
    // as a whole number, and a number read as a bool. The count holds only because the earlier
    // reads logged nothing.
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_TRUE(log.containsAt(sb::log::Level::Warning, "huge"));

    // The "local" object does not exist yet; set() makes it on the way to the key.
    s.set("local.fail_to_load", true);
    EXPECT_TRUE(s.getBool("local.fail_to_load", false));
}

TEST(Settings, UnreadableOrMalformedInputGivesEmptySettings) {
    sb::test::TempFolder dir;
    sb::log::Capture log;
    EXPECT_FALSE(sb::Settings::fromFile(dir / "missing.json").has("a"));
    EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "missing.json"));
    // The array and the bare text are valid JSON, but the top level has to be an object.
    for (const char* text : {"{\"a\": ", "[1, 2]", "", "\"a\""}) {
        // Cleared each time, or the error from the previous text would satisfy the check.
        log.clear();
        auto s = sb::Settings::fromText(text, "test text");
        EXPECT_FALSE(s.has("a")) << text;
        EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "test text")) << text;
    }
}

// ---- device info: settings and environment ----

class EnvVar {
public:
    // A null value unsets the variable. The old value is copied first, as the change may
    // invalidate what getenv() returned.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DeviceInfo, DefaultsToNoNetworkAndAnEstimatedGraphicsMemory) {
    EnvVar offline("SKYBEAT_OFFLINE", nullptr), reach("SKYBEAT_REACHABILITY", nullptr),
        gpu("SKYBEAT_GRAPHICS_MEMORY_MB", nullptr), ram("SKYBEAT_SYSTEM_MEMORY_MB", nullptr);
    sb::LocalDeviceInfo info;
    EXPECT_EQ(info.internetReachability(), sb::Reachability::NotReachable);
    EXPECT_EQ(info.graphicsMemoryMB(), sb::LocalDeviceInfo::kGraphicsMemoryEstimateMB);
    EXPECT_GT(info.systemMemoryMB(), 0);
}

TEST(DeviceInfo, SettingsThenEnvironmentThenOfflineDecide) {
    EnvVar offline("SKYBEAT_OFFLINE", nullptr), reach("SKYBEAT_REACHABILITY", nullptr),
        gpu("SKYBEAT_GRAPHICS_MEMORY_MB", nullptr), ram("SKYBEAT_SYSTEM_MEMORY_MB", "3072");
    auto settings = sb::Settings::fromText(R"({"internet": "lan", "graphics_memory_mb": 4096})");
    sb::LocalDeviceInfo info(settings);
    EXPECT_EQ(info.internetReachability(), sb::Reachability::ReachableViaLocalAreaNetwork);
    EXPECT_EQ(info.graphicsMemoryMB(), 4096);
    EXPECT_EQ(info.systemMemoryMB(), 3072);
    {
        EnvVar carrier("SKYBEAT_REACHABILITY", "carrier");
        // A new object is built while the variable is set, and the variable wins over "lan" in the
        // settings.
        EXPECT_EQ(sb::LocalDeviceInfo(settings).internetReachability(),
                  sb::Reachability::ReachableViaCarrierDataNetwork);
    }
    EnvVar off("SKYBEAT_OFFLINE", "1");
    // info was built before this variable was set, so the offline switch is looked up on each
    // query. It also beats a reachability set by hand, as the next check shows.
    EXPECT_EQ(info.internetReachability(), sb::Reachability::NotReachable);
    info.setReachability(sb::Reachability::ReachableViaLocalAreaNetwork);
    EXPECT_EQ(info.internetReachability(), sb::Reachability::NotReachable);

    sb::log::Capture log;
    // An unknown word is not silently dropped: the warning quotes it.
    sb::LocalDeviceInfo typo(sb::Settings::fromText(R"({"internet": "wifi"})"));
    EXPECT_TRUE(log.containsAt(sb::log::Level::Warning, "wifi"));
}

}  // namespace
