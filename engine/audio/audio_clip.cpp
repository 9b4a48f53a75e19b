/*
 * Turns encoded bytes into a clip whose length is settled before a caller can hold it. load reads
 * the file and passes the bytes to fromMemory, which probes the headers and either throws
 * AudioError or fills a new clip. makeSilent skips the probe and leaves the byte vector empty,
 * which is what marks a clip as silent.
 */
#include "engine/audio/audio_clip.h"

#include <cmath>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"

namespace sb {

std::shared_ptr<AudioClip> AudioClip::fromMemory(std::vector<std::uint8_t> bytes, std::string name,
                                                 AudioFormat expected) {
    AudioInfo info;
    try {
        info = probeAudio(bytes);
    } catch (const AudioFormatError& e) {
        // Rethrown as AudioError so that the message carries the clip's name, which the probe does
        // not know.
        throw AudioError(name + ": " + e.what());
    }
    if (expected != AudioFormat::Unknown && info.format != expected)
        throw AudioError(name + ": expected " + audioFormatName(expected) + " audio, found " +
                         audioFormatName(info.format));
    // Negated so that a NaN length is refused along with zero and negative ones.
    if (!(info.lengthSeconds > 0)) throw AudioError(name + ": the audio is empty");
    if (!info.truncation.empty())
        log::warning("Audio " + name + " is not whole: " + info.truncation + "; it plays " +
                     std::to_string(info.lengthSeconds) + " s, what is there");
    // The constructor is private, which rules out std::make_shared.
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->name_ = std::move(name);
    clip->info_ = info;
    clip->bytes_ = std::move(bytes);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::load(const std::filesystem::path& file, AudioFormat expected) {
    auto bytes = readFileBytes(file);
    if (!bytes) throw AudioError(bytes.error().text());
    return fromMemory(std::move(*bytes), file.string(), expected);
}

std::shared_ptr<AudioClip> AudioClip::makeSilent(double lengthSeconds, std::string name) {
    if (!(lengthSeconds > 0) || !std::isfinite(lengthSeconds))
        throw AudioError(name + ": a silent clip needs a positive length");
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->name_ = std::move(name);
    clip->info_.lengthSeconds = lengthSeconds;
    clip->info_.frequency = 44100;
    clip->info_.channels = 1;
    // Rounded to the nearest frame: 1.5 s gives 66150.
    clip->info_.frames = static_cast<std::int64_t>(std::llround(lengthSeconds * 44100));
    return clip;
}

}  // namespace sb
