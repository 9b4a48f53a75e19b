/*
 * Checks how names are joined to a folder, how the data folders are chosen, and how files in them
 * are written, read and listed. The choice of folders depends on environment variables and on
 * overrides that belong to the whole process. Tests that change either hold an EnvGuard, which
 * puts the variables back and resets the folders when the test ends. Files are created in a
 * TempFolder, away from the real user data.
 */
#include "engine/base/data_folders.h"

#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using sb::test::TempFolder;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    // The old value is copied into a string before the change, because setenv() may invalidate the
    // pointer that getenv() returned.
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::unsetenv(name);
    }
    ~EnvGuard() {
        // Newest first, so that a name changed twice ends at its first saved value. Going from A
        // to B to C saves A, then B; undoing B and then A leaves A.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first, it->second->c_str(), 1);
            else
                ::unsetenv(it->first);
        }
        // Also drops overrides and folders settled from the test's variables, which would
        // otherwise leak into the next test.
        sb::resetDataFolders();
    }

private:
    // Names are kept as bare pointers and must outlive the guard, as string literals do. An empty
    // optional means the variable was not set, which differs from being set to an empty text.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A ".." part is refused even where the result would stay inside, as in "audio/../song.mp3", while
// "..song.mp3" is an ordinary file name. Backslashes and drive letters are refused on every
// platform. The last name needs its explicit length of 9, or the string would end at the zero byte
// and become plain "song".
TEST(JoinInside, RefusesNamesThatLeaveTheFolder) {
    const fs::path folder = "/data/user";
    struct Case {
        std::string name;
        const char* expected;  // null: refused
    };
    const Case cases[] = {
        {"song.mp3", "/data/user/song.mp3"},
        {"Kite Season.mp3", "/data/user/Kite Season.mp3"},
        {"audio/song.mp3", "/data/user/audio/song.mp3"},
        {"./song.mp3", "/data/user/song.mp3"},
        {"..song.mp3", "/data/user/..song.mp3"},
        {"", nullptr},
        {".", nullptr},
        {"./", nullptr},
        {"..", nullptr},
        {"../song.mp3", nullptr},
        {"audio/../../song.mp3", nullptr},
        {"audio/../song.mp3", nullptr},
        {"/etc/passwd", nullptr},
        {"//server/share", nullptr},
        {"..\\song.mp3", nullptr},
        {"C:\\song.mp3", nullptr},
        {std::string("song\0.mp3", 9), nullptr},
    };
    for (const auto& c : cases) {
        auto joined = sb::joinInside(folder, c.name);
        if (c.expected) {
            ASSERT_TRUE(joined.has_value()) << "refused '" << c.name << "'";
            EXPECT_EQ(*joined, fs::path(c.expected));
        } else {
            // The streamed message is evaluated only when the check fails, so *joined is not read
            // while it is empty.
            EXPECT_FALSE(joined.has_value()) << "accepted '" << c.name << "' as " << *joined;
        }
    }
}

TEST(DataFolders, CommandLineWinsOverEnvironment) {
    TempFolder a, b;
    // Declared after the temporary folders, so it is destroyed first and the data folders are
    // reset before a and b go.
    EnvGuard env;
    env.set("SKYBEAT_USER_DIR", (a / "user").string());
    env.set("SKYBEAT_DATA_DIR", (a / "assets").string());
    EXPECT_EQ(sb::writableDir(), a / "user");
    EXPECT_TRUE(fs::is_directory(a / "user"));  // created on first use
    EXPECT_EQ(sb::assetsDir(), a / "assets");
    EXPECT_EQ(sb::readOnlyDataDir(), a / "assets" / "data");

    // The assets folder comes first and the user folder second. The overrides win even though both
    // folders were already in use.
    sb::setDataFolderOverrides((b / "assets").string(), (b / "user").string());
    EXPECT_EQ(sb::writableDir(), b / "user");
    EXPECT_EQ(sb::assetsDir(), b / "assets");
}

TEST(DataFolders, FindsTheRepositoryAssetsFromABuildTree) {
    const fs::path source = fs::weakly_canonical(SKYBEAT_SOURCE_DIR);
    const fs::path binary = fs::weakly_canonical(SKYBEAT_BINARY_DIR);
    auto rel = binary.lexically_relative(source);
    // An empty result means there is no relative path at all, and a leading ".." means the build
    // folder lies elsewhere.
    if (rel.empty() || *rel.begin() == "..") GTEST_SKIP() << "the build folder is outside the source tree";
    EnvGuard env;
    env.unset("SKYBEAT_DATA_DIR");
    sb::resetDataFolders();
    EXPECT_EQ(fs::weakly_canonical(sb::assetsDir()), source / "assets");
    EXPECT_TRUE(fs::exists(sb::readOnlyDataDir() / "ads_settings.json"));
}

TEST(DataFolders, UserFilesAreWrittenWholeAndOnlyInsideTheFolder) {
    TempFolder dir;
    EnvGuard env;
    env.set("SKYBEAT_USER_DIR", (dir / "user").string());

    auto first = sb::writeUserFile("song.mp3", std::string(100000, 'a'));
    ASSERT_TRUE(first.ok()) << first.error().text();
    // Much shorter than the first text, so anything left of the 100000 old bytes would show in the
    // comparison and in the size of 7.
    auto second = sb::writeUserFile("song.mp3", "ID3 new");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, dir / "user" / "song.mp3");
    auto text = sb::readFileText(*second);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "ID3 new");
    auto bytes = sb::readFileBytes(*second);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), 7u);

    auto escaped = sb::writeUserFile("../escaped.mp3", "x");
    EXPECT_FALSE(escaped.ok());
    EXPECT_NE(escaped.error().text().find("../escaped.mp3"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "escaped.mp3"));

    // Only the written file is left: no temporary files.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "user")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"song.mp3"});
}

TEST(DataFolders, MissingFilesAreClearErrors) {
    TempFolder dir;
    auto text = sb::readFileText(dir / "listLevelJson.json");
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().text().find("listLevelJson.json"), std::string::npos);
    EXPECT_FALSE(sb::readFileBytes(dir / "missing.bin").ok());
    // The parent folder is not created for the caller; the write fails and the error names the
    // file.
    auto write = sb::writeFileAtomic(dir / "no-such-folder" / "x.txt", "x");
    ASSERT_FALSE(write.ok());
    EXPECT_NE(write.error().text().find("x.txt"), std::string::npos);
}

TEST(DataFolders, ListFilesIsSortedAndFiltered) {
    TempFolder dir;
    // Created out of order to show the sorting. "d.mp3.part" contains the extension but does not
    // end in it, and the folder below has a matching name but is not a file.
    for (const char* name : {"b.mp3", "a.mp3", "c.txt", "d.mp3.part"}) std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "folder.mp3");
    EXPECT_EQ(sb::listFiles(dir.path(), ".mp3"), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_TRUE(sb::listFiles(dir / "missing", ".mp3").empty());
}

}  // namespace
