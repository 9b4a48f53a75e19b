// The analysis as a document (for the cache and the content tool), a file's tags, and re-encoding for
// the music player: what the import needs around the analysis itself.
#include "game/content/audio_analysis.h"

#include <cmath>
#include <memory>

#include <sndfile.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace Belvoric::Audio {
namespace fs = std::filesystem;

namespace {
// Lets unique_ptr close a libsndfile handle on every way out, including a throw.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
}  // namespace

nlohmann::json toJson(const AudioAnalysis& a) {
    nlohmann::json beats = nlohmann::json::array();
    // Rounded to milliseconds, so a beat at 1.23456 is stored as 1.235 and a reload gives back the
    // rounded value.
    for (double b : a.beats) beats.push_back(std::round(b * 1000) / 1000);
    nlohmann::json j = {{"beat_string", a.beatString},
                        {"beats", beats},
                        {"tempo", std::round(a.tempo * 100) / 100},
                        {"confidence", std::round(a.confidence * 1000) / 1000},
                        {"duration", std::round(a.duration * 1000) / 1000}};
    if (!a.warnings.empty()) j["warnings"] = a.warnings;
    return j;
}

// Sample rate and channel count are not in the document, so they stay 0 here; times are rebuilt
// from the beat string.
AudioAnalysis analysisFromJson(const nlohmann::json& doc) {
    try {
        AudioAnalysis a;
        a.beatString = doc.at("beat_string").get<std::string>();
        a.beats = doc.at("beats").get<std::vector<double>>();
        a.tempo = doc.at("tempo").get<double>();
        a.confidence = doc.at("confidence").get<double>();
        a.duration = doc.at("duration").get<double>();
        if (doc.contains("warnings")) a.warnings = doc.at("warnings").get<std::vector<std::string>>();
        // For "1.5#2" the pieces are [0, 3) and [4, 5), then start becomes 6 and the loop ends.
        // The <= lets a trailing '#' yield an empty last piece, which stod rejects as malformed.
        // An empty string gives no times.
        std::size_t start = 0;
        while (start <= a.beatString.size() && !a.beatString.empty()) {
            const std::size_t end = std::min(a.beatString.find('#', start), a.beatString.size());
            a.times.push_back(std::stod(a.beatString.substr(start, end - start)));
            start = end + 1;
        }
        return a;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("analysis: ") + e.what());
    }
}

AudioTags readAudioTags(const fs::path& file) {
    AudioTags tags;
    // The false skips reading the audio properties, as only the tags are wanted.
    TagLib::FileRef ref(file.c_str(), false);
    if (ref.isNull() || !ref.tag()) return tags;
    // The true asks TagLib for UTF-8; without it the text would come out as Latin-1.
    tags.title = ref.tag()->title().to8Bit(true);
    tags.artist = ref.tag()->artist().to8Bit(true);
    return tags;
}

void writeOggVorbis(const fs::path& from, const fs::path& to, double quality) {
    const std::string name = from.filename().string();
    SF_INFO inInfo{};
    // The source is opened before the target, so a source that cannot be read leaves an existing
    // target untouched.
    std::unique_ptr<SNDFILE, SndfileCloser> in(sf_open(from.c_str(), SFM_READ, &inInfo));
    if (!in) throw AnalysisError(AnalysisFailure::NotAudio, name + ": " + sf_strerror(nullptr));
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    // Channels past the second are dropped, not mixed in: a six-channel source keeps its channels
    // 0 and 1.
    outInfo.channels = std::min(inInfo.channels, 2);
    outInfo.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    bool ok = false;
    {
        // The inner block closes the encoder before the failure path below removes its file.
        std::unique_ptr<SNDFILE, SndfileCloser> out(sf_open(to.c_str(), SFM_WRITE, &outInfo));
        if (!out) throw AnalysisError(AnalysisFailure::Unreadable, to.filename().string() + ": " + sf_strerror(nullptr));
        double q = quality;
        // libsndfile takes the quality through a pointer to double, and only before the first
        // samples are written.
        sf_command(out.get(), SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q);
        constexpr sf_count_t kBlock = 4096;
        std::vector<float> block(static_cast<std::size_t>(kBlock * inInfo.channels));
        std::vector<float> outBlock(static_cast<std::size_t>(kBlock * outInfo.channels));
        ok = true;
        for (;;) {
            const sf_count_t n = sf_readf_float(in.get(), block.data(), kBlock);
            // Both the end of the input and a decoding error stop here; sf_error after the loop
            // tells them apart.
            if (n <= 0) break;
            for (sf_count_t i = 0; i < n; ++i)
                for (int c = 0; c < outInfo.channels; ++c)
                    outBlock[static_cast<std::size_t>(i * outInfo.channels + c)] =
                        block[static_cast<std::size_t>(i * inInfo.channels + c)];
            if (sf_writef_float(out.get(), outBlock.data(), n) != n) {
                ok = false;
                break;
            }
        }
        if (sf_error(in.get()) != SF_ERR_NO_ERROR) ok = false;
    }
    if (!ok) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing in place of the
        // AnalysisError.
        fs::remove(to, ec);
        throw AnalysisError(AnalysisFailure::Truncated, name + ": could not be re-encoded for playing");
    }
}

}  // namespace Belvoric::Audio
