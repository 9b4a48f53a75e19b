// Audio headers of any bytes (a download saved as .mp3 may hold anything): a length or a clean error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/audio/audio_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (auto probe : {sb::probeAudio, sb::probeMp3, sb::probeWav, sb::probeOgg}) {
        try {
            sb::AudioInfo info = probe(bytes);
            if (!(info.lengthSeconds >= 0) || !std::isfinite(info.lengthSeconds)) std::abort();
        } catch (const sb::AudioFormatError&) {
        }
    }
    return 0;
}
