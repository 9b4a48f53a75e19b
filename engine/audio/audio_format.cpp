/*
 * Works out format, length, sample rate and channel count from encoded bytes without decoding any
 * sound. probeAudio picks a parser by the leading bytes: probeMp3 counts frames header by header,
 * probeWav walks chunks up to the data chunk, and probeOgg uses the last granule position of the
 * first stream. The parsers share no state, and input they cannot measure ends in
 * AudioFormatError. An MP3 or WAV that is cut short but still playable is reported through
 * info.truncation instead.
 */
#include "engine/audio/audio_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace sb {

namespace {

// This reader and the little-endian ones below check no bounds: the caller makes sure the bytes
// are there. The casts come before the shifts so that a top byte of 0x80 or more does not land in
// the sign bit of an int.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32); }
// A tag that would run past the end counts as absent, so callers can test near the end of the data
// without a length check of their own.
bool tagAt(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
    std::size_t n = std::strlen(tag);
    return at + n <= b.size() && std::memcmp(b.data() + at, tag, n) == 0;
}

// ---- MP3 ----

struct FrameHeader {
    int version = 0;  // 10 = MPEG 1, 20 = MPEG 2, 25 = MPEG 2.5
    int layer = 0;
    int bitrate = 0;  // bits per second
    int sampleRate = 0;
    int channels = 0;
    int samples = 0;  // per frame
    bool crc = false;
    std::size_t size = 0;  // bytes, header included
    // Bitrate is left out because it may change from frame to frame in a variable-bitrate stream.
    bool sameStream(const FrameHeader& o) const {
        return version == o.version && layer == o.layer && sampleRate == o.sampleRate;
    }
};

// In kbit/s, indexed by [MPEG 1 or later][layer - 1][bitrate index]. The 15 columns cover indexes
// 0 to 14; parseFrameHeader refuses 15 before the lookup.
constexpr int kBitrates[2][3][15] = {
    // MPEG 1: layers I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    // MPEG 2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Free-format streams (bitrate index 0) are refused: their frame size is not in the header.
bool parseFrameHeader(const std::uint8_t* p, FrameHeader& h) {
    // A frame opens with eleven set bits. The caller must have 4 readable bytes at p.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    int versionBits = (p[1] >> 3) & 3;
    int layerBits = (p[1] >> 1) & 3;
    int bitrateIndex = (p[2] >> 4) & 15;
    int rateIndex = (p[2] >> 2) & 3;
    // Refuses reserved version, layer and rate values as well as unusable bitrates. This also
    // keeps the table lookups below within their bounds.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    if ((p[3] & 3) == 2) return false;  // reserved emphasis
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    bool mpeg1 = h.version == 10;
    h.bitrate = kBitrates[mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000;
    h.sampleRate = kSampleRates[mpeg1 ? 0 : h.version == 20 ? 1 : 2][rateIndex];
    // The bit is inverted: 0 means that a CRC follows the header.
    h.crc = (p[1] & 1) == 0;
    h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
    int padding = (p[2] >> 1) & 1;
    if (h.layer == 1) {
        h.samples = 384;
        h.size = static_cast<std::size_t>((12 * h.bitrate / h.sampleRate + padding) * 4);
    } else {
        h.samples = (h.layer == 3 && !mpeg1) ? 576 : 1152;
        // Bytes are samples / 8 * bitrate / rate, cut to a whole number. Layer III of MPEG 1 at
        // 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417, or 418 with padding.
        h.size = static_cast<std::size_t>(h.samples / 8 * h.bitrate / h.sampleRate + padding);
    }
    return h.size > 4;
}

// Steps over any number of ID3v2 tags in a row and returns the offset after them. A tag that
// claims more than the file holds gives b.size(), which leaves no audio to scan.
std::size_t skipId3v2(std::span<const std::uint8_t> b) {
    std::size_t pos = 0;
    while (tagAt(b, pos, "ID3") && pos + 10 <= b.size()) {
        const std::uint8_t* p = b.data() + pos;
        if ((p[6] | p[7] | p[8] | p[9]) & 0x80) break;  // not a syncsafe size: not a tag
        // Each size byte carries 7 bits: 0, 0, 2, 1 means 2 * 128 + 1 = 257. The size leaves out
        // the 10-byte header and the optional 10-byte footer, which are added below.
        std::size_t size = (std::size_t(p[6]) << 21) | (std::size_t(p[7]) << 14) | (std::size_t(p[8]) << 7) | p[9];
        pos += 10 + size + ((p[5] & 0x10) ? 10 : 0);
    }
    return std::min(pos, b.size());
}

// Returns the offset where trailing ID3v1 and APE tags begin. They can be stacked in either order,
// so the loop repeats until a pass removes nothing. No tag is allowed to reach back before start.
std::size_t audioEnd(std::span<const std::uint8_t> b, std::size_t start) {
    std::size_t end = b.size();
    for (bool changed = true; changed;) {
        changed = false;
        if (end >= start + 128 && tagAt(b, end - 128, "TAG")) {
            end -= 128;
            changed = true;
        }
        if (end >= start + 32 && tagAt(b, end - 32, "APETAGEX")) {
            const std::uint8_t* f = b.data() + end - 32;
            std::size_t size = le32(f + 12);  // items and footer: never less than the footer
            // The top flag bit says that the tag also has a 32-byte header, which its size field
            // does not count: size 200 with a header removes 232 bytes.
            bool header = (le32(f + 20) & 0x80000000u) != 0;
            std::size_t total = size + (header ? 32 : 0);
            if (size >= 32 && total <= end - start) {
                end -= total;
                changed = true;
            }
        }
    }
    return end;
}

// A frame that starts a run: its successor is a frame of the same stream, or it ends the audio.
bool frameStartsRun(std::span<const std::uint8_t> b, std::size_t pos, std::size_t end, FrameHeader& h) {
    // Sync bits also turn up by chance in other data, hence the second header check. h may be
    // overwritten even when the result is false.
    if (pos + 4 > end || !parseFrameHeader(b.data() + pos, h)) return false;
    std::size_t next = pos + h.size;
    if (next == end) return true;
    FrameHeader n;
    return next + 4 <= end && parseFrameHeader(b.data() + next, n) && n.sameStream(h);
}

struct TagInfo {
    bool present = false;  // Xing, Info or VBRI: a header frame, not audio
    int delay = -1;        // encoder delay and padding from the LAME extension, in samples
    int padding = -1;
    std::int64_t frames = -1;  // MPEG frames the encoder wrote, when the tag says
    std::int64_t bytes = -1;   // bytes of the stream the encoder wrote, when the tag says
};

// Looks for an encoder's tag in the frame at pos, whose parsed header is h. Every read is held
// within that frame, so audio of the next frame cannot be taken for tag fields.
TagInfo readVbrTag(std::span<const std::uint8_t> b, std::size_t pos, const FrameHeader& h) {
    TagInfo t;
    std::size_t frameEnd = pos + h.size;
    // Size of the layer III side information, which depends on version and channels. In MPEG 1
    // stereo it is 32 bytes, so the tag sits 36 bytes into the frame.
    std::size_t side = h.version == 10 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    // lame writes the tag right after the side information; accept it with or without the CRC word.
    for (std::size_t crc : {std::size_t(0), std::size_t(2)}) {
        std::size_t x = pos + 4 + crc + side;
        if (x + 8 > frameEnd || !(tagAt(b, x, "Xing") || tagAt(b, x, "Info"))) continue;
        t.present = true;
        std::uint32_t flags = be32(b.data() + x + 4);
        std::size_t field = x + 8;
        if ((flags & 1) && field + 4 <= frameEnd) t.frames = be32(b.data() + field);
        if (flags & 1) field += 4;
        if ((flags & 2) && field + 4 <= frameEnd) t.bytes = be32(b.data() + field);
        // Optional fields are present only when their flag is set, so the offset is summed from
        // the flags. With all four set, the extension starts at x + 120.
        std::size_t lame = x + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                           ((flags & 8) ? 4 : 0);
        if (lame + 24 <= frameEnd && (tagAt(b, lame, "LAME") || tagAt(b, lame, "Lavc") || tagAt(b, lame, "Lavf"))) {
            const std::uint8_t* d = b.data() + lame + 21;
            // Two 12-bit numbers share three bytes: 0x24 0x05 0x28 gives delay 0x240 = 576 and
            // padding 0x528 = 1320.
            t.delay = (d[0] << 4) | (d[1] >> 4);
            t.padding = ((d[1] & 0x0F) << 8) | d[2];
        }
        return t;
    }
    // VBRI sits 32 bytes after the frame header whatever the channel count. Only its presence is
    // noted, so that the frame is not counted as audio.
    if (pos + 4 + 32 + 4 <= frameEnd && tagAt(b, pos + 36, "VBRI")) t.present = true;
    return t;
}

// ---- Ogg ----

struct OggPage {
    // Position in the stream at the end of this page, or all ones when no packet ends on it.
    std::uint64_t granule;
    std::uint32_t serial;
    std::size_t payload;  // offset of the first packet byte
    std::size_t end;      // offset after the page
    std::size_t firstPacketSize;
};

// Reads the page at pos: 27 fixed bytes, then one length byte per segment, then the body. It is
// false for a page that runs past the data, though the fields may be filled by then.
bool readOggPage(std::span<const std::uint8_t> b, std::size_t pos, OggPage& page) {
    if (pos + 27 > b.size() || !tagAt(b, pos, "OggS") || b[pos + 4] != 0) return false;
    std::size_t segments = b[pos + 26];
    if (pos + 27 + segments > b.size()) return false;
    std::size_t body = 0, first = 0;
    bool firstDone = false;
    for (std::size_t i = 0; i < segments; ++i) {
        std::size_t lacing = b[pos + 27 + i];
        body += lacing;
        if (!firstDone) {
            first += lacing;
            // A length of 255 means that the packet goes on in the next segment: 255 then 45 makes
            // 300 bytes.
            firstDone = lacing < 255;
        }
    }
    page.granule = le64(b.data() + pos + 6);
    page.serial = le32(b.data() + pos + 14);
    page.payload = pos + 27 + segments;
    page.end = page.payload + body;
    page.firstPacketSize = first;
    return page.end <= b.size();
}

}  // namespace

const char* audioFormatName(AudioFormat f) {
    switch (f) {
        case AudioFormat::Mp3: return "MP3";
        case AudioFormat::Wav: return "WAV";
        case AudioFormat::Ogg: return "Ogg";
        case AudioFormat::Unknown: break;
    }
    return "unknown";
}

// Goes by the name alone, ignoring case, so "Song.MP3" is Mp3. Opus files map to Ogg because that
// is their container.
AudioFormat audioFormatFromExtension(std::string_view fileName) {
    auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return AudioFormat::Unknown;
    std::string ext(fileName.substr(dot + 1));
    // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
    // bytes.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "mp3") return AudioFormat::Mp3;
    if (ext == "wav") return AudioFormat::Wav;
    if (ext == "ogg" || ext == "oga" || ext == "opus") return AudioFormat::Ogg;
    return AudioFormat::Unknown;
}

// Counts the frames actually present instead of dividing file size by bitrate, so variable
// bitrates come out right. With 100 frames of 1152 samples, delay 576 and padding 1320, that is
// 115200 - 1896 = 113304 samples, about 2.57 s at 44100 Hz.
AudioInfo probeMp3(std::span<const std::uint8_t> b) {
    std::size_t start = skipId3v2(b);
    std::size_t end = audioEnd(b, start);
    FrameHeader first;
    std::size_t pos = start;
    while (pos + 4 <= end && !frameStartsRun(b, pos, end, first)) ++pos;
    if (pos + 4 > end) throw AudioFormatError("no MPEG audio frames found");

    TagInfo tag = readVbrTag(b, pos, first);
    std::int64_t frames = 0;
    bool lastCut = false;  // a frame header whose frame runs past the end, with no frame after it
    // The tag frame holds no sound, so it is stepped over before counting starts.
    if (tag.present) pos += first.size;
    while (pos + 4 <= end) {
        FrameHeader h;
        const bool header = parseFrameHeader(b.data() + pos, h) && h.sameStream(first);
        if (header && pos + h.size <= end) {
            ++frames;
            lastCut = false;
            pos += h.size;
            continue;
        }
        // A later whole frame clears this again, so only a cut at the very end is reported.
        if (header) lastCut = true;
        // Damaged bytes inside the stream: look for the next run of frames.
        std::size_t next = pos + 1;
        while (next + 4 <= end && !(frameStartsRun(b, next, end, h) && h.sameStream(first))) ++next;
        // Either a new run starts here or fewer than 4 bytes are left, which ends the loop.
        pos = next;
    }
    if (frames == 0) throw AudioFormatError("no MPEG audio frames found");

    AudioInfo info;
    info.format = AudioFormat::Mp3;
    info.frequency = first.sampleRate;
    info.channels = first.channels;
    info.frames = frames * first.samples;
    // readVbrTag sets delay and padding together, so testing one is enough. The clamp covers a cut
    // file with fewer samples than the tag asks to trim.
    if (tag.delay >= 0) info.frames = std::max<std::int64_t>(0, info.frames - tag.delay - tag.padding);
    info.lengthSeconds = static_cast<double>(info.frames) / info.frequency;
    // The tag's count may or may not include the tag frame itself: one frame of slack.
    if (tag.frames > 0 && frames + 1 < tag.frames)
        info.truncation = "the header counts " + std::to_string(tag.frames) + " MPEG frames but only " +
                          std::to_string(frames) + " are there";
    else if (lastCut)
        info.truncation = "the last MPEG frame is cut off";
    return info;
}

// Walks the chunks after the 12-byte RIFF header and returns at the first data chunk. The format
// chunk must come before it, because the length cannot be worked out without it.
AudioInfo probeWav(std::span<const std::uint8_t> b) {
    if (b.size() < 12 || !tagAt(b, 0, "RIFF") || !tagAt(b, 8, "WAVE")) throw AudioFormatError("not a RIFF/WAVE file");
    std::size_t pos = 12;
    bool haveFormat = false;
    int codec = 0, channels = 0, blockAlign = 0;
    std::uint32_t rate = 0, byteRate = 0;
    while (pos + 8 <= b.size()) {
        std::uint32_t size = le32(b.data() + pos + 4);
        std::size_t body = pos + 8;
        std::size_t available = b.size() - body;
        if (tagAt(b, pos, "fmt ")) {
            if (size < 16 || available < 16) throw AudioFormatError("WAV format chunk is too short");
            codec = le16(b.data() + body);
            channels = le16(b.data() + body + 2);
            rate = le32(b.data() + body + 4);
            byteRate = le32(b.data() + body + 8);
            blockAlign = le16(b.data() + body + 12);
            haveFormat = true;
        } else if (tagAt(b, pos, "data")) {
            if (!haveFormat) throw AudioFormatError("WAV data chunk comes before its format chunk");
            if (channels <= 0 || rate == 0) throw AudioFormatError("WAV format has no channels or no sample rate");
            // A writer that never patched the size (or a cut file) holds only what is there.
            std::uint64_t bytes = std::min<std::uint64_t>(size, available);
            AudioInfo info;
            // Streaming writers leave 0 or 0xFFFFFFFF in place of a size they never knew.
            if (size > available && size != 0xFFFFFFFFu)
                info.truncation = "the data chunk claims " + std::to_string(size) + " bytes but the file holds " +
                                  std::to_string(available);
            info.format = AudioFormat::Wav;
            info.frequency = static_cast<int>(rate);
            info.channels = channels;
            // These codecs are measured in whole blocks of one sample per channel: 176400 bytes
            // with blockAlign 4 are 44100 frames, 1 s at 44100 Hz. Others fall back to the
            // header's average byte rate.
            bool pcm = codec == 1 || codec == 3 || codec == 0xFFFE;
            if (pcm && blockAlign > 0) {
                info.frames = static_cast<std::int64_t>(bytes / static_cast<std::uint64_t>(blockAlign));
                info.lengthSeconds = static_cast<double>(info.frames) / rate;
            } else {
                if (byteRate == 0) throw AudioFormatError("WAV format has no byte rate");
                info.lengthSeconds = static_cast<double>(bytes) / byteRate;
                info.frames = static_cast<std::int64_t>(info.lengthSeconds * rate);
            }
            return info;
        }
        // Chunks are padded to an even length, so a size of 5 takes 6 bytes. The sum is 64-bit
        // because a size near 4 GiB could wrap a 32-bit offset.
        std::uint64_t next = std::uint64_t(body) + size + (size & 1);
        if (next > b.size()) break;
        pos = static_cast<std::size_t>(next);
    }
    throw AudioFormatError(haveFormat ? "WAV file has no data chunk" : "WAV file has no format chunk");
}

// The first page names the codec and the stream's serial number; the length then comes from the
// granule positions of that stream's pages.
AudioInfo probeOgg(std::span<const std::uint8_t> b) {
    OggPage page;
    if (!readOggPage(b, 0, page)) throw AudioFormatError("not an Ogg file");
    const std::uint8_t* id = b.data() + page.payload;
    std::size_t idSize = page.firstPacketSize;
    AudioInfo info;
    info.format = AudioFormat::Ogg;
    // Copied now because the page loop below reuses page.
    std::uint32_t serial = page.serial;
    std::uint64_t preSkip = 0;
    double granuleRate = 0;
    // Channels are at byte 11 and the rate at bytes 12 to 15, so 16 bytes are needed.
    if (idSize >= 16 && id[0] == 1 && std::memcmp(id + 1, "vorbis", 6) == 0) {
        info.channels = id[11];
        info.frequency = static_cast<int>(le32(id + 12));
        granuleRate = info.frequency;
    } else if (idSize >= 19 && std::memcmp(id, "OpusHead", 8) == 0) {
        info.channels = id[9];
        preSkip = le16(id + 10);
        // Opus granule positions count at 48 kHz whatever the rate of the source.
        info.frequency = 48000;
        granuleRate = 48000;
    } else {
        throw AudioFormatError("Ogg stream is neither Vorbis nor Opus");
    }
    if (granuleRate <= 0 || info.channels <= 0) throw AudioFormatError("Ogg stream has no sample rate or channels");

    // The walk stops at the first page that cannot be read, so a cut file is measured up to its
    // last whole page. Pages of other streams, or without a finished packet, leave the value
    // alone.
    std::uint64_t last = 0;
    for (std::size_t pos = 0; readOggPage(b, pos, page); pos = page.end)
        if (page.serial == serial && page.granule != ~std::uint64_t(0)) last = page.granule;
    // Opus drops preSkip samples at the start: 480312 less 312 leaves 480000, or 10 s. The
    // comparison keeps the unsigned subtraction from wrapping.
    std::uint64_t frames = last > preSkip ? last - preSkip : 0;
    info.frames = static_cast<std::int64_t>(frames);
    info.lengthSeconds = static_cast<double>(frames) / granuleRate;
    return info;
}

AudioInfo probeAudio(std::span<const std::uint8_t> b) {
    if (tagAt(b, 0, "RIFF")) return probeWav(b);
    if (tagAt(b, 0, "OggS")) return probeOgg(b);
    // Data that opens like an MP3 goes straight to the parser, so its own error message reaches
    // the caller; the fallback below replaces that message with a general one.
    if (tagAt(b, 0, "ID3") || (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0)) return probeMp3(b);
    if (b.empty()) throw AudioFormatError("the file is empty");
    // Some MP3 files start with a few stray bytes; the frame scan finds their first frames.
    try {
        return probeMp3(b);
    } catch (const AudioFormatError&) {
        throw AudioFormatError("not an MP3, WAV or Ogg file");
    }
}

}  // namespace sb
