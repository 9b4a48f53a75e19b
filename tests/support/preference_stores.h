#pragma once
// Preference stores for tests. Both implementations, for tests that hold for each: a parameterised
// fixture with a fresh store (a SQLite file in its own folder) per test.
//   class MySuite : public sb::test::EachStore {};
//   INSTANTIATE_TEST_SUITE_P(Stores, MySuite, sb::test::kEachStore, sb::test::storeName);
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/services/preferences.h"
#include "support/temp_folder.h"

namespace sb::test {

struct StoreMaker {
    const char* name;
    std::unique_ptr<PreferenceStore> (*make)(const TempFolder&);
};

inline const StoreMaker kStoreMakers[] = {
    {"Memory", [](const TempFolder&) -> std::unique_ptr<PreferenceStore> {
         return std::make_unique<InMemoryPreferenceStore>();
     }},
    {"Sqlite", [](const TempFolder& dir) -> std::unique_ptr<PreferenceStore> {
         return std::make_unique<SqlitePreferenceStore>(dir / "prefs.db");
     }},
};

inline const auto kEachStore = ::testing::ValuesIn(kStoreMakers);

inline std::string storeName(const ::testing::TestParamInfo<StoreMaker>& info) { return info.param.name; }

class EachStore : public ::testing::TestWithParam<StoreMaker> {
protected:
    TempFolder dir;
    std::unique_ptr<PreferenceStore> store = GetParam().make(dir);
};

// A store in memory whose writes of one key fail, to show a half-done change is dropped.
class FailingKeyStore : public PreferenceStore {
public:
    explicit FailingKeyStore(std::string key) : key_(std::move(key)) {}
    std::int32_t getInt(std::string_view k) override { return in_.getInt(k); }
    float getFloat(std::string_view k) override { return in_.getFloat(k); }
    std::string getString(std::string_view k) override { return in_.getString(k); }
    bool setInt(std::string_view k, std::int32_t v) override { return k != key_ && in_.setInt(k, v); }
    bool setFloat(std::string_view k, float v) override { return k != key_ && in_.setFloat(k, v); }
    bool setString(std::string_view k, std::string_view v) override { return k != key_ && in_.setString(k, v); }
    bool hasKey(std::string_view k) override { return in_.hasKey(k); }
    bool deleteKey(std::string_view k) override { return in_.deleteKey(k); }
    bool transaction(const std::function<bool()>& body) override { return in_.transaction(body); }
    bool readInt(std::string_view k, std::int32_t& out) override {
        out = in_.getInt(k);
        return true;
    }

private:
    std::string key_;
    InMemoryPreferenceStore in_;
};

}  // namespace sb::test
