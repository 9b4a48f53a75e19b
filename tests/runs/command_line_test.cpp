// The skybeat command line: every bad value is one clear line on stderr and exit status 2, before any
// window or run starts.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The tests start the built program as a separate process, so exit status and output streams are
// the real ones.
const fs::path kGame = fs::path(SKYBEAT_BINARY_DIR) / "skybeat";
const fs::path kAssets = fs::path(SKYBEAT_SOURCE_DIR) / "assets";

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, the same as
// an empty file.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wraps a path in single quotes so that the shell takes spaces and other special characters
// literally: /tmp/a b becomes '/tmp/a b'. The path itself must not contain a single quote.
std::string q(const fs::path& p) {
    std::string out = "'";
    out.append(p.string()).append("'");
    return out;
}

// Gives each test a temporary folder holding the program's user folder and its captured output.
// The process id keeps test processes running side by side apart; within one process the name
// repeats, so TearDown has to clear it before the next test.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing program is
        // reported once, by its path.
        ASSERT_TRUE(fs::exists(kGame)) << kGame;
        dir_ = fs::temp_directory_path() / ("skybeat_cli_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "user");
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a leftover file cannot fail a test
        // that has passed.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    struct Result {
        int status = -1;
        std::string out, err;
    };
    // Builds one shell command and waits for it. The arguments go in as they are, so callers quote
    // paths with q() and can write '' for an empty argument; env takes NAME=value pairs for the
    // program. Output files are replaced on each call, but the user folder stays, so a later run
    // in the same test sees what an earlier one stored.
    Result run(const std::string& args, const std::string& env = "") {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        const std::string cmd = "env SKYBEAT_USER_DIR=" + q(dir_ / "user") + " " + env + " " + q(kGame) + " " + args +
                                " >" + q(out) + " 2>" + q(err) + " </dev/null";
        const int raw = std::system(cmd.c_str());
        Result r;
        // std::system returns a wait status, not the exit code. An abnormal end becomes -1, which
        // matches neither the 0 nor the 2 the tests expect.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    fs::path dir_;
};

// Counts line ends, not lines: a message without a final newline counts as 0, so the checks for 1
// also require that newline.
int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST_F(CommandLine, BadValuesAreOneLineAndExitTwo) {
    std::ofstream(dir_ / "empty.txt").close();
    struct Case {
        std::string args, mustSay;
    };
    // Each mustSay is only a fragment of the message. 18446744073709551616 is 2^64, one more than
    // the largest 64-bit seed.
    const Case cases[] = {
        {"--headless --song -1", "--song takes a song number"},
        {"--headless --song abc", "--song takes a song number"},
        {"--headless --song ''", "--song takes a song number"},
        {"--headless --song 999", "--song 999: the catalog has songs 0 to "},
        {"--song 999", "--song 999: the catalog has songs 0 to "},  // the window checks before it opens
        {"--headless --plan --song 999", "the catalog has songs"},
        {"--headless --seed -1", "--seed takes a whole number from 0 to 18446744073709551615"},
        {"--headless --seed 18446744073709551616", "--seed takes a whole number"},
        {"--headless --seed 1e23", "--seed takes a whole number"},
        {"--headless --seed ''", "--seed takes a whole number"},
        {"--headless --input " + q(dir_ / "empty.txt"), "is empty"},
        {"--headless --input " + q(dir_), "is a folder"},
        {"--headless --input " + q(dir_ / "none.txt"), "no such file"},
        {"--headless --record " + q(dir_ / "no/such/folder/rec.txt"), "does not exist"},
        {"--headless --record " + q(dir_), "is a folder"},
        {"--headless --frame-every 0", "--frame-every"},
        {"--headless --no-such-flag", "--no-such-flag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.mustSay), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 200u) << r.err;  // no 300-digit range
        // Nothing on standard output shows that the value was refused before a run printed any
        // result.
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CommandLine, TheLargestSeedAndTheLastSongAreAccepted) {
    // The seed is 2^64 - 1, the upper end of the range, and must be taken whole.
    const Result r = run("--headless --plan --song 9 --seed 18446744073709551615 --json");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"arrayBeat\""), std::string::npos);
}

TEST_F(CommandLine, AnImportedSongIsASongNumberTheRunTakes) {
    const fs::path song = fs::path(SKYBEAT_SOURCE_DIR) / "tests/game/content/fixtures/pop117.mp3";
    Result r = run("--import " + q(song));
    ASSERT_EQ(r.status, 0) << r.err;
    // The catalog's own songs are 0 to 9, so the first import gets 10. The runs below find it
    // because they share this test's user folder.
    EXPECT_NE(r.out.find("as song 10"), std::string::npos) << r.out;
    r = run("--headless --plan --song 10 --json");
    EXPECT_EQ(r.status, 0) << r.err;
    // One past the import is still refused, and the message's range has grown to 10.
    r = run("--headless --plan --song 11");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the catalog has songs 0 to 10"), std::string::npos) << r.err;
}

TEST_F(CommandLine, AMissingDataFolderIsNamedWithWhereItCameFrom) {
    const fs::path missing = dir_ / "no-assets";
    Result r = run("--headless", "SKYBEAT_DATA_DIR=" + q(missing));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("data folder " + missing.string() + " (given by SKYBEAT_DATA_DIR)"), std::string::npos) << r.err;
    // The same missing folder given by the flag: only the source named in brackets differs.
    r = run("--headless --data-dir " + q(missing));
    EXPECT_NE(r.err.find("(given by --data-dir)"), std::string::npos) << r.err;
}

TEST_F(CommandLine, TheDataFolderIsTheAssetsFolderAndItsDataSubfolderStillWorks) {
    const Result assets = run("--headless --plan --song 0 --seed 1 --json --data-dir " + q(kAssets));
    ASSERT_EQ(assets.status, 0) << assets.err;
    EXPECT_EQ(assets.err, "");
    // The content tool's old meaning (assets/data) is taken as its parent, with a warning.
    const Result old = run("--headless --plan --song 0 --seed 1 --json --data-dir " + q(kAssets / "data"));
    ASSERT_EQ(old.status, 0) << old.err;
    // Song and seed are the same in both runs, so the two plans can be compared as whole texts.
    EXPECT_EQ(old.out, assets.out);
    EXPECT_NE(old.err.find("names the assets folder"), std::string::npos) << old.err;
}

}  // namespace
