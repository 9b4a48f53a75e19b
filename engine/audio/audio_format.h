#pragma once
// Reading an audio file's length from its headers, with no decoder and no audio device, so headless
// runs know a clip's length exactly as a player's phone would.
//
// - MP3 (MPEG 1, 2 and 2.5, layers I to III): every frame header is walked (a truncated download
//   reports the audio it really holds, not what its header promised). A leading ID3v2 tag and
//   trailing ID3v1/APE tags are skipped. A Xing/Info or VBRI frame is not counted as audio; when the
//   LAME extension gives the encoder delay and padding they are taken off, like a gapless decoder
//   (mpg123) does, so a 1.000 s sine encoded by lame reads as 1.000 s.
// - WAV (RIFF/WAVE, any codec): data bytes / block align (byte rate for compressed codecs).
// - Ogg Vorbis and Ogg Opus: the last granule position of the first logical stream / sample rate
//   (Opus: minus its pre-skip, at 48 kHz).
// Anything else, or a file with no audio in it, is an AudioFormatError naming what was wrong.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sb {

enum class AudioFormat { Unknown, Mp3, Wav, Ogg };

const char* audioFormatName(AudioFormat f);
// From a file name's extension (".mp3", ".wav", ".ogg"/".oga"/".opus"), case-insensitive.
AudioFormat audioFormatFromExtension(std::string_view fileName);

class AudioFormatError : public std::runtime_error {
public:
    explicit AudioFormatError(const std::string& what) : std::runtime_error(what) {}
};

struct AudioInfo {
    AudioFormat format = AudioFormat::Unknown;
    double lengthSeconds = 0;
    int frequency = 0;          // samples per second
    int channels = 0;
    std::int64_t frames = 0;    // sample frames (per channel)
    // Why the bytes cannot be the whole file (fewer frames than the header counts, a last frame or a
    // data chunk cut off); empty when nothing says so. The length above is what is there.
    std::string truncation;
};

// Guesses the format from the first bytes and reads the header. Throws AudioFormatError.
AudioInfo probeAudio(std::span<const std::uint8_t> bytes);
AudioInfo probeMp3(std::span<const std::uint8_t> bytes);
AudioInfo probeWav(std::span<const std::uint8_t> bytes);
AudioInfo probeOgg(std::span<const std::uint8_t> bytes);

}  // namespace sb
