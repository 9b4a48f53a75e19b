#include "game/frontend/sample_read_contents.h"

#include <filesystem>
#include <stdexcept>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/web_client.h"
#include "game/content/content_error.h"
#include "game/content/content_settings.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"

namespace {

void toEngineLog(Belvoric::LogLevel level, std::string_view line) {
    switch (level) {
        case Belvoric::LogLevel::Info: sb::log::info(line); break;
        case Belvoric::LogLevel::Warning: sb::log::warning(line); break;
        case Belvoric::LogLevel::Error: sb::log::error(line); break;
    }
}

}  // namespace

void SampleReadContents::Load(const std::string& fileBinName) {
    const std::string location = sb::readOnlyDataDir().string() + "/" + fileBinName + ".bin";
    // The content step logs "Size Of File:" itself before it decrypts.
    sb::startRoutine(*this, LoadFileForAndroid(location, [this](std::vector<std::uint8_t> bytes) { LoadContent(bytes); }));
}

sb::Routine SampleReadContents::LoadFileForAndroid(std::string url,
                                                   std::function<void(std::vector<std::uint8_t>)> callback) {
    std::vector<std::uint8_t> bytes;
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) {
        sb::Request request = sb::webClient().get(url);
        co_await sb::WaitUntil{[request] { return request.done(); }};
        bytes = request.bytes();  // fetch errors are not looked at: no bytes end as "empty content"
    } else {
        // A file fetch completes in a later frame too, as it would through the platform's loader.
        co_await sb::NextFrame{};
        if (auto data = LoadFile(url)) bytes = std::move(*data);
    }
    if (callback) callback(std::move(bytes));
}

void SampleReadContents::LoadContent(const std::vector<std::uint8_t>& data) {
    try {
        const auto settingsFile = Belvoric::Content::contentSettingsPath(sb::readOnlyDataDir());
        auto text = sb::readFileText(settingsFile);
        if (!text) throw std::runtime_error("cannot read content settings file " + text.error().text());
        auto settings = Belvoric::Content::parseContentSettings(*text);
        Belvoric::Content::applyEnvironmentOverride(settings);
        const auto key = Belvoric::Content::ContentKey::fromSettings(settings);
        std::optional<std::string> beats = Belvoric::Data::buildBeatString(data, key, toEngineLog);
        if (!beats) return;
        // Loads append, as the loading screen expects; a '#' between them keeps the string well formed.
        if (!bitMusic.empty() && !beats->empty()) bitMusic += "#";
        bitMusic += *beats;
    } catch (const std::exception& e) {
        sb::log::error(std::string("Error:") + e.what());
    }
}

std::optional<std::vector<std::uint8_t>> SampleReadContents::LoadFile(const std::string& filePath) {
    if (filePath.empty()) return std::nullopt;
    auto bytes = sb::readFileBytes(filePath);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}
