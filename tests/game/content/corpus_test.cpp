// Every file of the shared MIDI corpus ends in a parsed file or a clean error, and the streaming
// note reader agrees with the parser on each.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "game/content/note_generation.h"

using namespace Belvoric;
using namespace Belvoric::Data;
using Synth::BinaryContent::BinaryContentFile;
using Synth::BinaryContent::MidiChannelEvent;
using Synth::BinaryContent::MidiLoadError;
using Synth::BinaryContent::MidiMetaEvent;

namespace {

namespace fs = std::filesystem;

// The directory comes from a build macro. Names in the feature scan table are relative to it.
const fs::path kCorpus = SKYBEAT_CORPUS_DIR;

// Binary mode keeps the bytes untranslated. A file that cannot be opened gives an empty vector,
// not an error.
std::vector<std::uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        // rfind with position 0 can match only at the start, so this is a prefix test: "LICENSE-x"
        // is left out, "MY_LICENSE" is kept.
        if (ext == ".md" || ext == ".tsv" || name.rfind("LICENSE", 0) == 0) continue;
        files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting keeps the walk the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// Independent per-file counts from the corpus's feature scan.
struct Scan {
    long events = 0, noteOns = 0, velocity0 = 0, tempos = 0;
    bool plain = false;  // nothing the reader treats differently from other readers
};

// Keyed by column 0, which must be spelled as fs::relative gives the path. A missing table gives
// an empty map, so nothing is cross-checked and the last expectation of the test fails.
std::map<std::string, Scan> readScan() {
    std::map<std::string, Scan> scan;
    std::ifstream in(kCorpus / "feature_scan.tsv");
    std::string line;
    // The first row holds no counts and is dropped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) f.push_back(cell);
        // Index 20 is the highest read without a check. getline yields no cell after a final tab,
        // so a row with an empty 22nd column arrives with 21 cells and can still be plain.
        if (f.size() < 21) continue;
        auto n = [&](int i) { return std::stol(f[i]); };
        Scan s;
        s.events = n(6);
        s.noteOns = n(8);
        s.velocity0 = n(9);
        s.tempos = n(15);
        // no sysex, no in-track system bytes, no unknown chunks, no running status across
        // meta or sysex, no anomalies
        s.plain = n(11) == 0 && n(12) == 0 && n(13) == 0 && n(19) == 0 && n(20) == 0 && (f.size() < 22 || f[21].empty());
        scan[f[0]] = s;
    }
    return scan;
}

}  // namespace

TEST(Corpus, EveryFileParsesOrFailsCleanly) {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no MIDI corpus at " << kCorpus;
    const auto files = corpusFiles();
    // Stops a nearly empty corpus from passing.
    ASSERT_GT(files.size(), 400u);
    const auto scan = readScan();

    Content::ContentSettings settings;
    // Any passphrase would do, because the same key both encrypts and decrypts here. The key is
    // derived once, outside the loop, as derivation is slow by design.
    settings.passphrase = "corpus walk";
    settings.kdf.salt = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto key = Content::ContentKey::fromSettings(settings);

    int parsed = 0, failed = 0, crossChecked = 0;
    for (const auto& path : files) {
        const std::string rel = fs::relative(path, kCorpus).string();
        SCOPED_TRACE(rel);
        const auto bytes = readBytes(path);
        // The optional lets the parsed file outlive the try block that builds it.
        std::optional<BinaryContentFile> file;
        try {
            file.emplace(bytes);
        } catch (const MidiLoadError& e) {
            ++failed;
            EXPECT_STRNE(e.inner().what(), "");
            // The streaming reader refuses the file with the same first failure.
            try {
                const NoteScan scan(bytes, 1);
                ADD_FAILURE() << "the scan read a file the parser refuses";
            } catch (const MidiLoadError& s) {
                EXPECT_STREQ(s.inner().what(), e.inner().what());
            }
            continue;
        } catch (const std::exception& e) {
            // Another exception type fails the test, but the walk goes on to the remaining files.
            ADD_FAILURE() << "not a load error: " << e.what();
            continue;
        }
        ++parsed;

        long events = 0, notesPlayed = 0;
        for (const auto& t : file->tracks) {
            events += static_cast<long>(t.midiEvents.size());
            notesPlayed += t.notesPlayed;
        }
        // Files missing from the table, or not marked plain, skip the count comparison but still
        // go through the checks below.
        if (auto it = scan.find(rel); it != scan.end() && it->second.plain) {
            ++crossChecked;
            EXPECT_EQ(events, it->second.events);
            // The parser counts a note-on of velocity 0 as played, while the table keeps it apart:
            // 10 sounding and 2 silent note-ons must give 12.
            EXPECT_EQ(notesPlayed, it->second.noteOns + it->second.velocity0);
            EXPECT_EQ(static_cast<long>(file->getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, true).size()),
                      it->second.tempos);
        }

        for (int d = 0; d < 5; ++d) {
            // The streaming reader gives the same notes, whole or in pieces, walked in one part
            // or cut into several, and the same failure.
            NoteScan scan(bytes, d);
            EXPECT_EQ(scan.truncation(), file->truncation);
            // These stay empty when the scan throws, and an empty scanned is how the second try
            // block recognises that failure.
            std::optional<NoteList> scanned, pieces, parted;
            std::optional<std::string> partedBeats;
            try {
                scanned = scan.notes();
                // Engaged before the walk, so a song without notes leaves an empty list and not an
                // empty optional.
                pieces.emplace();
                scan.notes([&](std::span<const NoteData> p) { pieces->insert(pieces->end(), p.begin(), p.end()); });
                // The setting stays with the scan, so the whole and piecewise walks have to come
                // first.
                scan.setParts(5);
                parted = scan.notes();
                partedBeats.emplace();
                writeBeatString(scan, [&](std::string_view s) { *partedBeats += s; });
            } catch (const NoteGenerationError&) {
            }
            try {
                // One parsed file serves all five difficulties while the scan is new each time, so
                // a result that depended on an earlier pass would show up as a difference.
                const NoteList notes = ContentNoteGenerator::generate(*file, d);
                EXPECT_TRUE(scanned && *scanned == notes && *pieces == notes && *parted == notes);
                // An empty optional equals no string, so a beat string that was never written
                // fails here.
                EXPECT_EQ(partedBeats, joinBeatString(notes));
                for (std::size_t i = 0; i < notes.size(); ++i) {
                    ASSERT_EQ(notes[i].noteOrder, static_cast<int>(i));
                    // The pitch must map back to the difficulty it was generated for.
                    ASSERT_EQ(ContentNoteGenerator::GetSuitableDifficulty(static_cast<std::uint8_t>(notes[i].nodeID)), d);
                    ASSERT_GE(notes[i].timeAppear, 0.0f);
                    ASSERT_GE(notes[i].duration, 0.0f);
                }
            } catch (const NoteGenerationError&) {
                // A zero division in the header is the one accepted reason for generation to fail,
                // and the streaming reader must have failed too.
                EXPECT_FALSE(scanned);
                EXPECT_EQ(file->MidiHeader().deltaTicksPerQuarterNote, 0);
            }
        }
        // The tool path over the encrypted file gives what the plain path gives.
        EXPECT_EQ(buildBeatString(Content::CryptoHelper::encrypt(bytes, key), key), buildBeatStringFromMidi(bytes));
    }
    RecordProperty("parsed", parsed);
    RecordProperty("failed", failed);
    // These floors keep the test from passing when most files were refused or few matched the
    // table.
    EXPECT_GT(parsed, 400);
    EXPECT_GT(crossChecked, 300);
}
