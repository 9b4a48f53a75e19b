#pragma once
// Notes of one difficulty band from a song's MIDI data, and the beat string built from them.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/content/binary_content.h"
#include "game/content/content_log.h"
#include "game/content/crypto_helper.h"

namespace Belvoric::Data {

enum class Difficulty : std::int32_t { SuperEasy = 0, Easy = 1, Normal = 2, Advanced = 3, SuperHard = 4, NUM_TYPE = 5 };
enum class NoteDataType : std::int32_t { Single = 0, Multi = 1, Slash = 2, Shake = 3 };

const char* toString(Difficulty difficulty);
// Accepts the names (any case) or the numbers 0 to 4.
std::optional<Difficulty> parseDifficulty(std::string_view text);

struct NoteData {
    float timeAppear = 0;      // seconds from the start of the song to the note-on
    std::int32_t nodeID = 0;   // MIDI key
    float duration = 0;        // seconds; 0 for notes of 86 ticks or less
    std::int32_t stringIndex = 0;  // key mod 12
    std::int32_t noteOrder = 0;    // position in the list
    std::int32_t type = 0;         // NoteDataType
    bool isSlash = false;
    bool isShake = false;

    bool operator==(const NoteData&) const = default;
};

using NoteList = std::vector<NoteData>;
using OnProgressFn = std::function<void(float, const NoteList&)>;
using OnCompleteFn = std::function<void(const NoteList&)>;
using OnErrorFn = std::function<void(const std::string&)>;
// A piece of a note list, in list order; its storage is reused once the call returns.
using NoteChunkFn = std::function<void(std::span<const NoteData>)>;

class ContentNoteGenerator {
public:
    static constexpr std::array<std::uint8_t, 5> lowestNotes{60, 72, 84, 96, 120};
    static constexpr std::array<std::uint8_t, 5> highestNotes{64, 76, 88, 102, 124};
    // Notes of this many ticks or fewer have no duration.
    static constexpr std::uint64_t kShortNoteTicks = 86;

    static std::int32_t GetSuitableDifficulty(std::uint8_t note);

    // Plaintext MIDI bytes in; callbacks are called before the call returns, each may be empty.
    // Parse failures propagate (MidiLoadError) and no callback runs; an empty source and a
    // zero division go to OnError.
    void GenerateNotes(std::span<const std::uint8_t> source, std::int32_t difficulty, const OnProgressFn& OnProgress,
                       const OnCompleteFn& OnComplete, const OnErrorFn& OnError, const ContentLog& log = {}) const;

    // The notes of a parsed file; merges its tracks and sets its tempo from the first tempo event.
    // A file of one track is walked as it is. Throws NoteGenerationError for a zero division.
    static NoteList generate(Synth::BinaryContent::BinaryContentFile& file, std::int32_t difficulty);
};

// The notes of one band read straight from MIDI bytes, keeping only the note events of that band:
// the notes ContentNoteGenerator::generate gives for a file parsed from the same bytes, in the
// same order, in a fraction of the memory.
class NoteScan {
public:
    // Reads the bytes; throws MidiLoadError as BinaryContentFile's constructor does.
    NoteScan(std::span<const std::uint8_t> midi, std::int32_t difficulty);

    // As BinaryContentFile::truncation.
    const std::vector<std::string>& truncation() const { return events_.truncation; }
    // Of the song's first tempo; throws NoteGenerationError for a zero division.
    float secondsPerTick() const;
    // How many parts by tick the notes are walked in, on threads of their own: 0, the default,
    // chooses by the number of note events. The notes are the same for any number.
    void setParts(std::size_t parts) { parts_ = parts; }
    // Throws NoteGenerationError for a zero division, before any note is made. Each call walks
    // the events again.
    NoteList notes() const;
    // The same a piece at a time, so that the whole list is never held.
    void notes(const NoteChunkFn& onNotes) const;

private:
    friend void writeBeatString(const NoteScan& scan, const std::function<void(std::string_view)>& write,
                                std::span<std::uint8_t> scratch);
    std::int32_t difficulty_;
    std::size_t parts_ = 0;
    Synth::BinaryContent::NoteEvents events_;
};

class NoteGeneration {
public:
    using NoteCallback = std::function<void(const NoteList&)>;
    using ErrorCallback = std::function<void(const std::string&)>;
    // Decrypts the content file and generates its notes. Decryption and parse failures
    // propagate (DecryptError, MidiLoadError); progress reports are dropped.
    static void LoadFileContent(std::span<const std::uint8_t> data, std::int32_t difficulty,
                                const NoteCallback& callbackNoteData, const ErrorCallback& errorLog,
                                const Content::ContentKey& key, const ContentLog& log = {});
};

// A beat-string number: the shortest text that reads back as the same float, never in
// exponent form, '.' as the decimal point.
std::string formatBeatTime(float seconds);
// The same text written at `out`, which must have room for kBeatTimeRoom characters (the bytes
// past the returned end may be overwritten); returns its end.
inline constexpr std::size_t kBeatTimeRoom = 64;
char* writeBeatTime(float seconds, char* out);

// The beat string of a note list: timeAppear values in list order joined by '#'.
std::string joinBeatString(const NoteList& notes);

// Writes the beat string joinBeatString gives for the scan's notes to `write`, a piece at a time.
// Throws NoteGenerationError, as NoteScan::notes does, before writing anything. `scratch` is
// memory the caller is done with (the MIDI bytes, once scanned), where the text is made while it
// fits: memory already in use costs less than fresh.
void writeBeatString(const NoteScan& scan, const std::function<void(std::string_view)>& write,
                     std::span<std::uint8_t> scratch = {});

// What the beat-string tool does with a content file's bytes: logs "Size Of File:", decrypts,
// generates the Easy notes, logs the report and returns the beat string. Returns none when the
// note callback did not run (the error was logged as "Error:..."). Decryption and parse
// failures propagate, as they end the tool's load.
std::optional<std::string> buildBeatString(std::span<const std::uint8_t> contentFileBytes,
                                           const Content::ContentKey& key, const ContentLog& log = {},
                                           std::int32_t difficulty = static_cast<std::int32_t>(Difficulty::Easy));

// The same from plaintext MIDI bytes: no decryption and no "Size Of File:" line.
std::optional<std::string> buildBeatStringFromMidi(std::span<const std::uint8_t> midiBytes, const ContentLog& log = {},
                                                   std::int32_t difficulty = static_cast<std::int32_t>(Difficulty::Easy));

}  // namespace Belvoric::Data
