/*
 * Turns a JSON settings file into the passphrase and PBKDF2 parameters that key derivation uses.
 * Loading reads the whole file, parses and checks it, and only then lets the environment replace
 * the passphrase. The file must therefore hold a valid, non-empty passphrase even when the
 * environment supplies another. A rejected field ends the parse with a SettingsError, so no
 * half-filled settings reach the caller.
 */
#include "game/content/content_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game/content/content_error.h"

namespace Belvoric::Content {
namespace {

// Keeps a runaway setting from turning every load into a stall.
constexpr std::uint64_t kMaxIterations = 10'000'000;

// Returns 0 to 15, or -1 for a character that is no hex digit; 'f' gives 5 + 10 = 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ContentSettings parseContentSettings(std::string_view jsonText) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(jsonText.begin(), jsonText.end());
    } catch (const nlohmann::json::parse_error& e) {
        // The library's own message quotes the text around the fault, which may be the passphrase.
        throw SettingsError("content settings are not valid JSON (at byte " + std::to_string(e.byte) + ")");
    }
    if (!doc.is_object()) throw SettingsError("content settings must be a JSON object");

    ContentSettings settings;
    auto pass = doc.find("content_passphrase");
    if (pass == doc.end() || !pass->is_string())
        throw SettingsError("content settings: \"content_passphrase\" must be a text");
    settings.passphrase = pass->get<std::string>();
    if (settings.passphrase.empty()) throw SettingsError("content settings: \"content_passphrase\" is empty");

    auto salt = doc.find("kdf_salt_hex");
    if (salt == doc.end() || !salt->is_string())
        throw SettingsError("content settings: \"kdf_salt_hex\" must be a text of hex digits");
    const std::string hex = salt->get<std::string>();
    // Fixing the length first keeps hex[i + 1] in range below, since the loop steps by two.
    if (hex.size() != 16) throw SettingsError("content settings: \"kdf_salt_hex\" must hold 8 bytes (16 hex digits)");
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) throw SettingsError("content settings: \"kdf_salt_hex\" holds a character that is not a hex digit");
        // The high digit comes first: "3f" gives 3 * 16 + 15 = 63.
        settings.kdf.salt.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }

    auto iter = doc.find("kdf_iterations");
    if (iter == doc.end() || !iter->is_number_integer())
        throw SettingsError("content settings: \"kdf_iterations\" must be a whole number");
    // The JSON library stores a parsed non-negative integer as unsigned and a negative one as
    // signed. Each is compared in its own type, so -1 fails the lower bound instead of wrapping to
    // a huge value.
    const bool inRange = iter->is_number_unsigned()
                             ? iter->get<std::uint64_t>() >= 1 && iter->get<std::uint64_t>() <= kMaxIterations
                             : iter->get<std::int64_t>() >= 1 && iter->get<std::int64_t>() <= std::int64_t{kMaxIterations};
    if (!inRange)
        throw SettingsError("content settings: \"kdf_iterations\" must be between 1 and " + std::to_string(kMaxIterations));
    // The range check above makes this narrowing lossless.
    settings.kdf.iterations = static_cast<std::uint32_t>(iter->get<std::uint64_t>());
    return settings;
}

void applyEnvironmentOverride(ContentSettings& settings) {
    const char* key = std::getenv(kContentKeyEnv);
    if (key != nullptr && *key != '\0') settings.passphrase = key;
}

ContentSettings loadContentSettings(const std::filesystem::path& file, bool useEnvironment) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SettingsError("cannot read content settings file " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw SettingsError("cannot read content settings file " + file.string());
    ContentSettings settings;
    try {
        settings = parseContentSettings(text.str());
    } catch (const SettingsError& e) {
        // Puts the path, which the parser does not know, in front of its message.
        throw SettingsError(file.string() + ": " + e.what());
    }
    if (useEnvironment) applyEnvironmentOverride(settings);
    return settings;
}

std::filesystem::path contentSettingsPath(const std::filesystem::path& dataDir) {
    return dataDir / kContentSettingsFile;
}

}  // namespace Belvoric::Content
