#pragma once
// Engine settings: a JSON object read from a file, with typed getters that fall back to a default.
//
// - Keys may name nested members with dots: "local.load_seconds" reads {"local": {"load_seconds": ...}}.
// - A missing key returns the default silently. A present key of the wrong JSON type returns the
//   default and logs a warning naming the key, so a typo in a settings file is visible but harmless.
// - Integers are read as 64-bit and narrowed with a range check; a float setting accepts any JSON number.
// - A file that is missing or is not a JSON object gives empty settings and an error line; nothing throws.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sb {

class Settings {
public:
    Settings() = default;
    explicit Settings(nlohmann::json root);

    // Both log an error and return empty settings when the input is not a JSON object.
    static Settings fromFile(const std::filesystem::path& path);
    static Settings fromText(std::string_view text, std::string_view origin = "settings text");

    bool has(std::string_view key) const;
    bool getBool(std::string_view key, bool fallback) const;
    int getInt(std::string_view key, int fallback) const;
    std::int64_t getInt64(std::string_view key, std::int64_t fallback) const;
    double getDouble(std::string_view key, double fallback) const;
    float getFloat(std::string_view key, float fallback) const;
    std::string getString(std::string_view key, std::string_view fallback = {}) const;

    // Sets a (possibly dotted) key, creating the enclosing objects. For tests and command-line overrides.
    void set(std::string_view key, nlohmann::json value);

    const nlohmann::json& root() const { return root_; }
    // Where the settings came from, for messages ("" when built in code).
    const std::string& origin() const { return origin_; }

private:
    const nlohmann::json* find(std::string_view key) const;
    void mismatch(std::string_view key, const char* wanted) const;

    nlohmann::json root_ = nlohmann::json::object();
    std::string origin_;
};

}  // namespace sb
