// The skybeat-content command line, run as a separate process.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "midi_builder.h"
#include "support/generated_audio.h"

namespace fs = std::filesystem;

namespace {

// Both folder macros must be supplied by the build as text that fs::path can be built from. The
// tests run the built program itself, so a stale binary is tested as it stands.
const fs::path kTool = fs::path(SKYBEAT_BINARY_DIR) / "skybeat-content";
const fs::path kSource = SKYBEAT_SOURCE_DIR;
// Files here go by stem: format0_basic has a .mid, its encrypted .bin and its .beats.txt, and the
// tests compare them byte for byte. Changing one of the three means regenerating the others.
const fs::path kGolden = kSource / "tests/game/content/golden";

// A status of -1 lies outside the 0 to 255 range of real exit codes, so a run that did not exit
// normally cannot be taken for an ordinary failure.
struct Result {
    int status = -1;
    std::string out, err;
};

// Opened as binary so comparisons see the exact bytes. A file that cannot be opened gives an empty
// string rather than an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp skips the test body, but TearDown still runs, with dir_
        // empty.
        ASSERT_TRUE(fs::exists(kTool)) << "skybeat-content is built with the tests but is missing: " << kTool;
        // The process id keeps test processes running side by side out of each other's files.
        // Tests within one process reuse the same name, which works because TearDown removes the
        // folder after each.
        dir_ = fs::temp_directory_path() / ("skybeat_tool_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // Runs the tool with the arguments (already quoted) and an optional environment prefix.
    Result run(const std::string& args, const std::string& env = "") {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        // The prefix comes first, so the shell takes it either as a variable assignment or as an
        // env command wrapping the tool. With "env -u X" the line reads: env -u X '<tool>' args
        // >'<dir>/stdout' 2>'<dir>/stderr'. The streams go to separate files so a test can demand
        // that one of them is empty, and each run overwrites both.
        const std::string cmd = env + " '" + kTool.string() + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        Result r;
        const int raw = std::system(cmd.c_str());
        // std::system returns a wait status, not an exit code: exit code 1 typically arrives as
        // 256, and comparing it unconverted would fail.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    // Appends rather than concatenating temporaries: GCC 12 warns falsely (-Wrestrict) on "'" + s + "'".
    std::string q(const fs::path& p) {
        std::string out = "'";
        out.append(p.string()).append("'");
        return out;
    }
    std::string dataDir() { return "--data-dir " + q(kSource / "assets"); }

    fs::path dir_;
};

// Counts newlines, not pieces of text, so a message without its final newline counts as 0.
// Expecting 1 therefore also demands that the line is ended.
int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST_F(Tool, EncryptMatchesTheCommittedContentFileAndDecryptReturnsTheMidi) {
    const fs::path bin = dir_ / "song.bin", mid = dir_ / "song.mid";
    // The key variable is removed from the environment so that a key set in the developer's shell
    // cannot change the result.
    ASSERT_EQ(run("encrypt " + q(kGolden / "format0_basic.mid") + " " + q(bin) + " " + dataDir(), "env -u SKYBEAT_CONTENT_KEY").status, 0);
    // An exact match is possible only if encryption is deterministic: the same MIDI, settings and
    // key must give the same bytes on every run.
    EXPECT_EQ(slurp(bin), slurp(kGolden / "format0_basic.bin"));
    ASSERT_EQ(run("decrypt " + q(bin) + " " + q(mid) + " " + dataDir(), "env -u SKYBEAT_CONTENT_KEY").status, 0);
    EXPECT_EQ(slurp(mid), slurp(kGolden / "format0_basic.mid"));
}

TEST_F(Tool, BeatsPrintsTheBeatStringOnly) {
    // The golden text is stored without a final newline and the tool prints one, so it is added
    // here.
    const std::string expected = slurp(kGolden / "format0_basic.beats.txt") + "\n";
    Result r = run("beats " + q(kGolden / "format0_basic.bin") + " " + dataDir(), "env -u SKYBEAT_CONTENT_KEY");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    // With --plain the input is an unencrypted MIDI file, and no data folder is passed.
    r = run("beats --plain " + q(kGolden / "format1_order.mid"));
    EXPECT_EQ(r.out, slurp(kGolden / "format1_order.beats.txt") + "\n");
    r = run("beats --plain --verbose " + q(kGolden / "format1_order.mid"));
    // The banner is looked for on stderr, where it cannot mix with the beat string that scripts
    // read from stdout.
    EXPECT_NE(r.err.find("Here is the result of Content Tool"), std::string::npos);
}

TEST_F(Tool, NotesAndDumpAsJson) {
    // The difficulty is lower case here and "Easy" in the cut-file test, so both spellings have to
    // be accepted.
    Result r = run("notes --plain --json --difficulty easy " + q(kGolden / "format1_overlap_sysex.mid"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto notes = nlohmann::json::parse(r.out);
    // The count is asserted before indexing because operator[] on a const nlohmann array does not
    // handle an index past the end.
    ASSERT_EQ(notes.size(), 3u);
    // Exact comparison of floating values works here because 0.5 and 2.0 have exact binary forms.
    EXPECT_EQ(notes[0]["timeAppear"], 0.5);
    EXPECT_EQ(notes[2]["duration"], 2.0);

    r = run("dump --plain --json " + q(kGolden / "format1_overlap_sysex.mid"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto dump = nlohmann::json::parse(r.out);
    EXPECT_EQ(dump["header"]["MidiFormat"], 1);
    ASSERT_EQ(dump["tracks"].size(), 3u);
    EXPECT_EQ(dump["tracks"][0]["events"][0]["kind"], "Tempo");
    // A MIDI tempo event holds microseconds per quarter note, so 1000000 is one second per beat,
    // or 60 beats a minute.
    EXPECT_EQ(dump["tracks"][0]["events"][0]["Parameters"][0], 1000000);
    EXPECT_EQ(run("dump --plain " + q(kGolden / "format0_basic.mid")).status, 0);
}

TEST_F(Tool, ErrorsAreOneLineAndNonZero) {
    struct Case {
        const char* what;
        std::string args, env, mustSay;
    };
    const fs::path garbage = dir_ / "garbage.bin";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs. Its 35 bytes are two 16-byte blocks and 3 bytes over, which is what the "not
    // whole blocks" row relies on.
    std::ofstream(garbage) << "not a content file at all, 35 bytes";
    // Each row names a fragment of the message rather than the whole of it, so paths and wording
    // around the fragment may change.
    const Case cases[] = {
        {"missing input", "beats " + q(dir_ / "none.bin") + " " + dataDir(), "", "cannot read"},
        {"missing settings", "beats " + q(kGolden / "format0_basic.bin") + " --settings " + q(dir_ / "none.json"), "", "content settings"},
        {"wrong key", "beats " + q(kGolden / "format0_basic.bin") + " " + dataDir(), "SKYBEAT_CONTENT_KEY=wrong-key-1234", "does not decrypt"},
        {"not whole blocks", "decrypt " + q(garbage) + " " + q(dir_ / "out.mid") + " " + dataDir(), "", "16-byte blocks"},
        {"not midi", "dump --plain " + q(garbage), "", "Midi Failed to Load!: Not a valid midi file!"},
        {"unknown difficulty", "notes --plain --difficulty hard " + q(kGolden / "format0_basic.mid"), "", "unknown difficulty"},
        {"no subcommand", "", "", "skybeat-content:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run(c.args, c.env);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.mustSay), std::string::npos) << r.err;
        // The key passed through the environment must not be echoed in the message. The check runs
        // for every row, though only one row sets that key.
        EXPECT_EQ(r.err.find("wrong-key-1234"), std::string::npos);
        // Nothing may reach stdout on failure, so a script reading it cannot mistake partial
        // output for a result.
        EXPECT_EQ(r.out, "");
    }
    // Only the decrypt row names out.mid, and a failed decrypt must not leave an output file
    // behind.
    EXPECT_FALSE(fs::exists(dir_ / "out.mid"));
}

TEST_F(Tool, FindsTheDataFolderAboveTheExecutable) {
    // rfind with position 0 is a starts-with test. Both paths are made canonical first so that
    // symlinks and ".." do not hide a build folder that lies inside the source tree.
    const bool inTree = fs::weakly_canonical(kTool).string().rfind(fs::weakly_canonical(kSource).string(), 0) == 0;
    // The data folder variable is removed too, which leaves the search upward from the executable
    // as the way to find the data.
    const Result r = run("beats " + q(kGolden / "format0_basic.bin"), "env -u SKYBEAT_DATA_DIR -u SKYBEAT_CONTENT_KEY");
    if (inTree) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, slurp(kGolden / "format0_basic.beats.txt") + "\n");
    } else {
        // A build outside the source tree has no assets folder above it to rely on, so the error
        // only has to point the user to the option.
        EXPECT_NE(r.err.find("--data-dir"), std::string::npos) << r.err;
    }
    const Result viaEnv = run("beats " + q(kGolden / "format0_basic.bin"),
                              "env -u SKYBEAT_CONTENT_KEY SKYBEAT_DATA_DIR=" + q(kSource / "assets"));
    EXPECT_EQ(viaEnv.status, 0) << viaEnv.err;
    EXPECT_EQ(viaEnv.err, "");
}

TEST_F(Tool, TheDataFolderMeansTheAssetsFolderAndTheOldMeaningStillWorks) {
    const std::string bin = q(kGolden / "format0_basic.bin");
    const std::string expected = slurp(kGolden / "format0_basic.beats.txt") + "\n";
    for (const char* how : {"flag", "env"}) {
        SCOPED_TRACE(how);
        const bool flag = std::string(how) == "flag";
        // Hands the same folder over by option or by variable, so both routes must meet identical
        // expectations below.
        auto with = [&](const fs::path& dir) {
            return flag ? run("beats " + bin + " --data-dir " + q(dir), "env -u SKYBEAT_CONTENT_KEY")
                        : run("beats " + bin, "env -u SKYBEAT_CONTENT_KEY SKYBEAT_DATA_DIR=" + q(dir));
        };
        Result r = with(kSource / "assets");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        r = with(kSource / "assets/data");  // stored scripts may still pass assets/data
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        // The warning goes to stderr while stdout stays exactly as expected, so old scripts that
        // read the output keep working.
        EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
        r = with(dir_ / "nowhere");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("in the data folder " + (dir_ / "nowhere").string()), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
    }
}

TEST_F(Tool, DumpPrintsANameThatIsNotUtf8) {
    // A track named with two bytes that are not UTF-8 (Latin-1 text, say) must not stop the dump.
    using namespace content_test;
    const Bytes midi = smf(0, 96, {hex("00 ff 03 03 41 ff fe  00 ff 2f 00")});
    const fs::path file = dir_ / "latin1.mid";
    // The size is passed explicitly because MIDI data contains zero bytes, at which inserting it
    // as a C string would stop.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(midi.data()), static_cast<std::streamsize>(midi.size()));
    Result r = run("dump --plain --json " + q(file));
    ASSERT_EQ(r.status, 0) << r.err;
    // nlohmann's parser throws on invalid UTF-8, so getting past this line already shows that the
    // printed name was made valid.
    const auto doc = nlohmann::json::parse(r.out);
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. Each bad byte becomes one
    // of them, so "A" and two bad bytes give "A" and two replacements.
    EXPECT_EQ(doc["tracks"][0]["trackName"], "A\xEF\xBF\xBD\xEF\xBF\xBD");
    r = run("dump --plain " + q(file));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("name \"A\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << r.out;
}

TEST_F(Tool, AFileCutShortFailsUnlessLenient) {
    // The committed song cut after its first notes (41 of 69 bytes), as a download that stopped early;
    // the missing bytes read as zeros, which still parse.
    const std::string whole = slurp(kGolden / "format0_basic.mid");
    // Pins the size of the committed song, so that a changed file fails here instead of moving the
    // cut to another place.
    ASSERT_EQ(whole.size(), 69u);
    const fs::path cutMid = dir_ / "cut.mid", cutBin = dir_ / "cut.bin";
    std::ofstream(cutMid, std::ios::binary) << whole.substr(0, 41);
    // encrypt also refuses a cut song, so --lenient is needed just to prepare the encrypted input
    // for the rows below.
    ASSERT_EQ(run("encrypt --lenient " + q(cutMid) + " " + q(cutBin) + " " + dataDir(), "env -u SKYBEAT_CONTENT_KEY").status, 0);

    struct Case {
        const char* what;
        std::string args;
    };
    const Case cases[] = {
        {"beats", "beats " + q(cutBin) + " " + dataDir()},
        {"beats --plain", "beats --plain " + q(cutMid)},
        {"notes", "notes --difficulty Easy " + q(cutBin) + " " + dataDir()},
        {"dump --plain", "dump --plain " + q(cutMid)},
        {"decrypt", "decrypt " + q(cutBin) + " " + q(dir_ / "out.mid") + " " + dataDir()},
        {"encrypt", "encrypt " + q(cutMid) + " " + q(dir_ / "out.bin") + " " + dataDir()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = run(c.args, "env -u SKYBEAT_CONTENT_KEY");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("is not whole: track 0 claims"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--lenient"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The option is appended after the file arguments, while the setup above puts it before
        // them, so the tool must accept it in either place.
        r = run(c.args + " --lenient", "env -u SKYBEAT_CONTENT_KEY");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "out.bin") && !fs::exists(dir_ / "out.mid"));
    // The whole file passes with no warning.
    const Result ok = run("beats --plain " + q(kGolden / "format0_basic.mid"));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.err, "");
}

TEST_F(Tool, AnalyzePrintsTheBeatStringOrJsonAndRefusesWhatIsNotAudio) {
    const int rate = 22050;
    testaudio::write(dir_ / "loop.wav", testaudio::drumLoop(120, 24, rate), rate);
    const Result plain = run("analyze " + q(dir_ / "loop.wav"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(lines(plain.out), 1);
    EXPECT_NE(plain.out.find('#'), std::string::npos);
    const Result json = run("analyze " + q(dir_ / "loop.wav") + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    // Both forms must carry the same beat string, which also requires two separate analyses of one
    // file to agree.
    EXPECT_EQ(doc["beat_string"].get<std::string>() + "\n", plain.out);
    // The tolerance is 2 percent of 120, so a tempo from 117.6 to 122.4 passes.
    EXPECT_NEAR(doc["tempo"].get<double>(), 120, 2.4);

    // The .mp3 name is deliberate: the file has to be refused for its content, and the message
    // must say which file it was.
    std::ofstream(dir_ / "text.mp3") << "not audio";
    const Result bad = run("analyze " + q(dir_ / "text.mp3"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("text.mp3"), std::string::npos) << bad.err;
}
