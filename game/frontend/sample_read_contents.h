#pragma once
// The beat-string tool of the loading screen: reads a song's content file from the read-only data
// folder, generates its Easy notes, logs them and joins their appearance times into `bitMusic`.
// The load completes in a later frame than `Load`, so `bitMusic` read right after `Load` holds the
// string of an earlier load (empty on the first).
//
// The "fetch" of a location: http(s) addresses go through the engine's web client; anything else is
// a file of the data folder, read through the file facility (the web client fetches only http(s)).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/routine/routine.h"

class SampleReadContents : public sb::ComponentOf<SampleReadContents> {
public:
    static constexpr const char* kTypeName = "SampleReadContents";
    static inline sb::Ref<SampleReadContents> instance;

    std::string bitMusic;

    void awake() override { instance = this; }
    void operations(sb::Operations& ops) override {
        ops.addString("Load", [this](const std::string& name) { Load(name); });
    }

    void Load(const std::string& fileBinName);
    sb::Routine LoadFileForAndroid(std::string url, std::function<void(std::vector<std::uint8_t>)> callback);
    void LoadContent(const std::vector<std::uint8_t>& data);
    static std::optional<std::vector<std::uint8_t>> LoadFile(const std::string& filePath);
};
