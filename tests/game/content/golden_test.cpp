// Committed MIDI fixtures next to their expected notes and beat strings (see golden/make_golden.py).
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/content/note_generation.h"

using namespace Belvoric;
using namespace Belvoric::Data;

namespace {

// Built from the source directory macro, so the tests do not depend on the working directory.
const std::filesystem::path kGolden = std::filesystem::path(SKYBEAT_SOURCE_DIR) / "tests/game/content/golden";

std::vector<std::uint8_t> readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A missing file gives an empty string: the JSON parser then throws, and a beat string comparison
// fails.
std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The parameter is the base name shared by a fixture's .mid, .notes.json and .beats.txt files.
class Golden : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(Golden, NotesAndBeatString) {
    const std::string name = GetParam();
    const auto midi = readBytes(kGolden / (name + ".mid"));
    // An empty vector also stands for a file that could not be opened.
    ASSERT_FALSE(midi.empty()) << name;
    const auto expected = nlohmann::json::parse(readText(kGolden / (name + ".notes.json")));

    for (int d = 0; d < 5; ++d) {
        const auto difficulty = static_cast<Difficulty>(d);
        SCOPED_TRACE(toString(difficulty));
        // Parsed again for each difficulty, so nothing carries over from the pass before.
        Synth::BinaryContent::BinaryContentFile file(midi);
        const NoteList notes = ContentNoteGenerator::generate(file, d);
        // A difficulty without expected notes is not compared, but its generation above still has
        // to succeed.
        if (!expected.contains(toString(difficulty))) continue;
        const auto& want = expected[toString(difficulty)];
        // Must stop the test on a mismatch, since the loop uses one index for both lists.
        ASSERT_EQ(notes.size(), want.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            NoteData w;
            w.timeAppear = want[i]["timeAppear"].get<float>();
            w.nodeID = want[i]["nodeID"];
            w.duration = want[i]["duration"].get<float>();
            w.stringIndex = want[i]["stringIndex"];
            w.noteOrder = want[i]["noteOrder"];
            w.type = want[i]["type"];
            w.isSlash = want[i]["isSlash"];
            w.isShake = want[i]["isShake"];
            // Compares whole notes, though the message prints just time and duration.
            EXPECT_EQ(notes[i], w) << "note " << i << ": got " << notes[i].timeAppear << " " << notes[i].duration;
        }
    }
    // One beat string covers the whole song and must match to the last character, line ends
    // included.
    EXPECT_EQ(buildBeatStringFromMidi(midi), readText(kGolden / (name + ".beats.txt")));
}

// A new fixture needs its three files in the golden directory and its base name here.
INSTANTIATE_TEST_SUITE_P(Fixtures, Golden,
                         ::testing::Values("format0_basic", "format1_overlap_sysex", "format1_order"));

// The committed content file was encrypted with the shipped settings: this proves the
// settings file and the tool path together.
TEST(Golden, ShippedSettingsDecryptTheCommittedContentFile) {
    // False keeps a passphrase in the environment from replacing the shipped one, which would
    // break decryption on that machine.
    const auto settings = Content::loadContentSettings(
        Content::contentSettingsPath(std::filesystem::path(SKYBEAT_SOURCE_DIR) / "assets/data"), false);
    const auto key = Content::ContentKey::fromSettings(settings);
    const auto content = readBytes(kGolden / "format0_basic.bin");
    EXPECT_EQ(Content::CryptoHelper::decrypt(content, key), readBytes(kGolden / "format0_basic.mid"));
    // Goes from encrypted bytes straight to the beat string, the same text the parameterized test
    // expects from the plain file.
    EXPECT_EQ(buildBeatString(content, key), readText(kGolden / "format0_basic.beats.txt"));
}
