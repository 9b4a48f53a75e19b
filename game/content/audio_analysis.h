#pragma once
// Builds a beat string from a song's audio. Decoding is libsndfile's (WAV, FLAC, Ogg Vorbis/Opus and,
// from 1.1, MP3); onsets, tempo and beat tracking are aubio's. What this file adds is the choice of
// which times become the beat string: the tracked beats and the eighths between them, kept where the
// music accents them, with the gaps the level builder can lay platforms on.
//
// The audio is streamed: memory stays flat whatever the length of the song.
#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Belvoric::Audio {

enum class AnalysisFailure {
    Unreadable,     // the file cannot be opened
    NotAudio,       // no decoder takes it
    Truncated,      // it ends before its own header says it does, or decoding fails part way
    TooShort,       // shorter than AnalysisOptions::minSeconds
    TooLong,        // longer than AnalysisOptions::maxSeconds
    Silent,         // nothing louder than the silence floor
    NoSteadyBeat,   // too few beats, or beats too irregular to run on
    Cancelled,      // the caller's cancel flag was raised
};
const char* toString(AnalysisFailure f);

class AnalysisError : public std::runtime_error {
public:
    AnalysisError(AnalysisFailure failure, const std::string& what) : std::runtime_error(what), failure(failure) {}
    AnalysisFailure failure;
};

struct AnalysisOptions {
    double minSeconds = 20;        // shorter songs are refused
    double maxSeconds = 20 * 60;   // longer songs are refused before they are decoded
    double minGap = 0.37;          // seconds; closest two beat-string times (the level builder drops closer ones)
    double maxGap = 3.0;           // seconds; widest gap the string leaves while music plays
    double leadIn = 1.5;           // seconds; no beat-string time before this
    double minConfidence = 0.5;    // below it the song has no steady beat, unless its beats keep to one grid
    double warnConfidence = 0.75;  // below it the result carries a warning
};

struct AudioAnalysis {
    std::string beatString;           // '#'-separated seconds, increasing
    std::vector<double> times;        // the beat string's times
    std::vector<double> beats;        // every tracked beat, seconds
    double tempo = 0;                 // beats per minute
    double confidence = 0;            // 0..1: how steady the tracked beat is
    double duration = 0;              // seconds of decoded audio
    int sampleRate = 0;               // Hz
    int channels = 0;
    std::vector<std::string> warnings;  // usable, but worth telling the player
};

// progress(fraction 0..1) is called from the analysing thread as decoding moves on.
using AnalysisProgress = std::function<void(double)>;

// Throws AnalysisError. `cancel`, when given, is polled between blocks.
AudioAnalysis analyzeAudio(const std::filesystem::path& file, const AnalysisOptions& options = {},
                           const AnalysisProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// {"beat_string", "beats", "tempo", "confidence", "duration"} and "warnings" when there are any.
nlohmann::json toJson(const AudioAnalysis& a);
// The inverse, for cached analyses; throws std::runtime_error on a malformed document.
AudioAnalysis analysisFromJson(const nlohmann::json& doc);

// A time as the beat string writes it (milliseconds are plenty: a 60 Hz frame is 16.7 ms).
std::string formatTime(double seconds);

// Title and artist from the file's tags (TagLib); empty when the file has none.
struct AudioTags {
    std::string title;
    std::string artist;
};
AudioTags readAudioTags(const std::filesystem::path& file);

}  // namespace Belvoric::Audio

namespace Belvoric::Audio {
// Re-encodes any file libsndfile reads as Ogg Vorbis at `quality` (0..1), for audio the music player
// cannot stream as it is (FLAC). Writes `to` whole or throws AnalysisError and leaves nothing.
void writeOggVorbis(const std::filesystem::path& from, const std::filesystem::path& to, double quality = 0.5);
}  // namespace Belvoric::Audio
