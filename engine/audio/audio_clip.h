#pragma once
// An audio clip: an encoded sound (MP3, WAV or Ogg) and its length, known when the clip is made.
// The length comes from the file's own headers (audio_format.h), never from an audio device, so the
// virtual backend and the SDL backend agree on it and headless runs need no device.
// Clips are immutable once made and shared through AssetRef<AudioClip>; backends decode them lazily
// and drop what they decoded once the clip is gone.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/audio_format.h"

namespace sb {

class AudioError : public std::runtime_error {
public:
    explicit AudioError(const std::string& what) : std::runtime_error(what) {}
};

class AudioClip {
public:
    // Reads the whole file and its header. With `expected` other than Unknown, a file of another format
    // is refused (the download path asks for MPEG audio). Throws AudioError naming the file.
    static std::shared_ptr<AudioClip> load(const std::filesystem::path& file,
                                           AudioFormat expected = AudioFormat::Unknown);
    // The same for bytes already in memory (a download); `name` is used in messages and as the clip name.
    static std::shared_ptr<AudioClip> fromMemory(std::vector<std::uint8_t> bytes, std::string name,
                                                 AudioFormat expected = AudioFormat::Unknown);
    // A clip with no sound of the given length (seconds, > 0), for tests and headless stand-ins.
    static std::shared_ptr<AudioClip> makeSilent(double lengthSeconds, std::string name = "silence");

    const std::string& name() const { return name_; }
    double length() const { return info_.lengthSeconds; }  // seconds
    int frequency() const { return info_.frequency; }
    int channels() const { return info_.channels; }
    std::int64_t samples() const { return info_.frames; }  // sample frames per channel
    AudioFormat format() const { return info_.format; }
    bool silent() const { return bytes_.empty(); }
    // The encoded file; empty for silent clips.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Long clips stream through the backend's music channel; short ones are decoded whole as effects.
    static constexpr double kStreamAboveSeconds = 10.0;
    bool streamed() const { return !silent() && length() > kStreamAboveSeconds; }

private:
    AudioClip() = default;
    std::string name_;
    AudioInfo info_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace sb
