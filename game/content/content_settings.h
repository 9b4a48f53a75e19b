#pragma once
// Decryption settings of content files. They ship in the read-only data folder
// (content_settings.json); the environment can override the passphrase.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Belvoric::Content {

struct KeyDerivation {
    std::vector<std::uint8_t> salt;  // PBKDF2 salt, 8 bytes in shipped content
    std::uint32_t iterations = 1000; // PBKDF2 rounds
};

struct ContentSettings {
    std::string passphrase;  // UTF-8; hashed with SHA-256 into the PBKDF2 password
    KeyDerivation kdf;
};

// Overrides the settings file's passphrase when set and not empty.
inline constexpr const char* kContentKeyEnv = "SKYBEAT_CONTENT_KEY";
inline constexpr const char* kContentSettingsFile = "content_settings.json";

// Parses the settings JSON text. Throws SettingsError; the message never quotes the text.
ContentSettings parseContentSettings(std::string_view jsonText);

// Reads a settings file, then applies the environment override when useEnvironment is set.
ContentSettings loadContentSettings(const std::filesystem::path& file, bool useEnvironment = true);

// The settings file of a read-only data folder.
std::filesystem::path contentSettingsPath(const std::filesystem::path& dataDir);

// Replaces the passphrase with SKYBEAT_CONTENT_KEY when that is set and not empty.
void applyEnvironmentOverride(ContentSettings& settings);

class GlobalKey {
public:
    static const std::string& GetMidiKey(const ContentSettings& settings) { return settings.passphrase; }
};

}  // namespace Belvoric::Content
