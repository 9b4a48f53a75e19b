/*
 * Checks a key-value preference store at three levels. The typed read, write and delete rules run
 * through a parameterised fixture, so each listed implementation must pass the same cases. The
 * SQLite tests then work on files in a temporary folder of their own, covering damaged files and a
 * path that cannot be opened, and read what was logged through a capture set up before the store.
 * The process tests fork writers that answer only by exit code and pipe, and the parent reopens
 * the file once they are reaped. A last test covers swapping the process-wide store.
 */
#include "engine/services/preferences.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "support/preference_stores.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using sb::test::TempFolder;

namespace {

// Key texts as the game builds them: a prefix followed by a decimal id.
std::string keyOf(std::string_view prefix, int id) {
    std::string key(prefix);
    key += std::to_string(id);
    return key;
}

// ---- semantics, for both implementations ----

class StoreSemantics : public sb::test::EachStore {};

TEST_P(StoreSemantics, AbsentKeysReadAsDefaults) {
    EXPECT_EQ(store->getInt("currency"), 0);
    EXPECT_EQ(store->getFloat("VolumeMusic"), 0.0f);
    EXPECT_EQ(store->getString("typeSong3"), "");
    EXPECT_FALSE(store->hasKey("currency"));
    // Deleting reports success when the key is absent, so true means "the key is not there now",
    // not "something was removed".
    EXPECT_TRUE(store->deleteKey("never-written"));
}

TEST_P(StoreSemantics, ValuesReadBackExactly) {
    // The float directly above 0.1f. Both print as 0.1 with six digits, so a store that went
    // through short decimal text would return the wrong one.
    const float odd = std::nextafter(0.1f, 1.0f);
    // The explicit length keeps the bytes after the embedded null. The text has 47 bytes and the
    // literal's closing null makes 48, so the stored value ends in a null too. Change the count
    // together with the text: a larger one would read past the literal.
    const std::string text("Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t, ' \" ; DROP TABLE prefs; --\0tail", 48);
    ASSERT_TRUE(store->setInt("min", std::numeric_limits<std::int32_t>::min()));
    ASSERT_TRUE(store->setInt("max", std::numeric_limits<std::int32_t>::max()));
    ASSERT_TRUE(store->setFloat("odd", odd));
    ASSERT_TRUE(store->setFloat("neg", -3.5e-30f));
    ASSERT_TRUE(store->setString("text", text));
    ASSERT_TRUE(store->setString("empty", ""));
    // Quotes and SQL words in a key are plain data. The key has to read back like any other and
    // leave the other rows alone.
    ASSERT_TRUE(store->setInt("'; DELETE FROM prefs; --", 7));

    EXPECT_EQ(store->getInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store->getInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(store->getFloat("odd"), odd);
    EXPECT_EQ(store->getFloat("neg"), -3.5e-30f);
    EXPECT_EQ(store->getString("text"), text);
    EXPECT_EQ(store->getString("empty"), "");
    EXPECT_TRUE(store->hasKey("empty"));  // an empty text is present, not absent
    EXPECT_EQ(store->getInt("'; DELETE FROM prefs; --"), 7);
    // Read a second time, after the key that looks like SQL was used in both a write and a read,
    // to show that the earlier rows are still there.
    EXPECT_EQ(store->getInt("max"), std::numeric_limits<std::int32_t>::max());
}

TEST_P(StoreSemantics, ATypeMismatchReadsTheDefaultAndTheLastWriteSetsTheType) {
    // A key holds one value of one type, and reads do not convert. The text "5" gives 0 through
    // getInt, and 2.5f gives 0 rather than 2, while hasKey stays true whatever the type.
    store->setInt("k", 5);
    EXPECT_EQ(store->getFloat("k"), 0.0f);
    EXPECT_EQ(store->getString("k"), "");
    EXPECT_TRUE(store->hasKey("k"));

    store->setString("k", "5");
    EXPECT_EQ(store->getInt("k"), 0);
    EXPECT_EQ(store->getString("k"), "5");

    store->setFloat("k", 2.5f);
    EXPECT_EQ(store->getInt("k"), 0);
    EXPECT_EQ(store->getFloat("k"), 2.5f);
}

TEST_P(StoreSemantics, PresenceKeysAndDelete) {
    // The "new" mark in the shop: present with a stored 0, absent after a delete.
    store->setInt("checkSkinShopNotify2", 0);
    EXPECT_TRUE(store->hasKey("checkSkinShopNotify2"));
    // The stored key is a prefix of this one, so a lookup that matched prefixes would wrongly find
    // it.
    EXPECT_FALSE(store->hasKey("checkSkinShopNotify20"));
    store->deleteKey("checkSkinShopNotify2");
    EXPECT_FALSE(store->hasKey("checkSkinShopNotify2"));
    EXPECT_EQ(store->getInt("checkSkinShopNotify2"), 0);
    store->setInt("checkSkinShopNotify2", 1);
    EXPECT_EQ(store->getInt("checkSkinShopNotify2"), 1);
}

// Runs the cases above once for each entry of kEachStore, with storeName supplying the test name
// suffix. An implementation added to that list is held to the same rules.
INSTANTIATE_TEST_SUITE_P(Stores, StoreSemantics, sb::test::kEachStore, sb::test::storeName);

// ---- the SQLite file ----

TEST(SqlitePreferenceStore, TwoStoresOnOneFileSeeEachOthersWritesAtOnce) {
    // Both objects stay open on one path and take turns as writer and reader, so an overwrite and
    // a delete must each be visible through the other object.
    TempFolder dir;
    sb::SqlitePreferenceStore a(dir / "prefs.db");
    sb::SqlitePreferenceStore b(dir / "prefs.db");
    EXPECT_EQ(b.getInt("currency"), 0);  // b has read before a writes: nothing may be cached
    a.setInt("currency", 100);
    EXPECT_EQ(b.getInt("currency"), 100);
    b.setInt("currency", 40);
    EXPECT_EQ(a.getInt("currency"), 40);
    a.deleteKey("currency");
    EXPECT_FALSE(b.hasKey("currency"));
}

TEST(SqlitePreferenceStore, ValuesOutliveTheStoreObjectAndTheFileIsInWalMode) {
    TempFolder dir;
    {
        // The inner scope destroys this store before the file is opened again, so the value read
        // later can only come from disk.
        sb::SqlitePreferenceStore store(dir / "prefs.db");
        store.setString("_word", "MUSIC");
        EXPECT_TRUE(store.persistent());
    }
    sb::SqlitePreferenceStore reopened(dir / "prefs.db");
    EXPECT_EQ(reopened.getString("_word"), "MUSIC");

    // Asks through a separate raw connection. WAL mode is recorded in the database file itself, so
    // any connection reports it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The column text belongs to the statement, so it has to be compared before the statement is
    // finalized.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A damaged store is kept aside under a new name with its side files, a fresh store works, and
// the error line names both files.
struct Damage {
    // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Leaves a damaged file at the given path before any store under test opens it. Being a plain
    // function pointer, it accepts only lambdas without captures.
    void (*make)(const fs::path& file);
};

// The temporary stream is closed at the end of the statement, so the bytes are in the file on
// return. Earlier content is replaced, not appended to.
void writeBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const Damage kDamages[] = {
    {"RandomBytes",
     [](const fs::path& file) {
         // The fixed seed gives the same bytes on every run, so a failure can be repeated.
         std::mt19937 gen(7);
         std::string bytes(8192, '\0');
         for (auto& c : bytes) c = static_cast<char>(gen());
         writeBytes(file, bytes);
         writeBytes(fs::path(file.string() + "-wal"), "not a log");
     }},
    {"TruncatedDatabase",
     [](const fs::path& file) {
         {
             // The store is destroyed before the file is read and cut. Its 2000 texts of 50
             // characters are about 100000 bytes, so the size check below shows that the data
             // reached the main file. Keeping a third leaves over 13000 bytes: the SQLite header
             // at the start is intact but later pages are gone.
             sb::SqlitePreferenceStore store(file);
             for (int i = 0; i < 2000; ++i) store.setString(keyOf("key", i), std::string(50, 'x'));
         }
         std::string bytes = readBytes(file);
         ASSERT_GT(bytes.size(), 40000u);
         writeBytes(file, bytes.substr(0, bytes.size() / 3));
     }},
    {"ForeignTable",
     [](const fs::path& file) {
         // This is a well-formed database, so a check of the file structure alone would accept it.
         // Only the columns of its prefs table are different.
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE prefs (name TEXT, data BLOB); INSERT INTO prefs VALUES ('a', x'00')",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
     }},
};

class DamagedStore : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStore, IsKeptAsideAndAFreshStoreIsUsed) {
    TempFolder dir;
    fs::path file = dir / "prefs.db";
    GetParam().make(file);
    // The contents are taken before the store is constructed, because construction is what moves
    // the files away.
    const std::string original = readBytes(file);
    const bool hadWal = fs::exists(file.string() + "-wal");
    const std::string originalWal = hadWal ? readBytes(file.string() + "-wal") : "";

    // Must exist before the store, since the move and its error line happen in the constructor.
    sb::log::Capture log;
    sb::SqlitePreferenceStore store(file);

    ASSERT_FALSE(store.movedAside().empty());
    const fs::path aside = store.movedAside();
    EXPECT_EQ(aside.parent_path(), file.parent_path());
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(aside.filename().string().rfind("prefs.db.corrupt-", 0), 0u) << aside;
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of raw bytes.
    EXPECT_TRUE(readBytes(aside) == original) << "the kept file differs from the damaged one";
    if (hadWal) {
        EXPECT_TRUE(readBytes(aside.string() + "-wal") == originalWal) << "the -wal was not kept beside it";
    }

    // One single error line has to hold both paths; two lines with one path each would not count.
    bool named = false;
    for (const auto& line : log.lines())
        named |= line.level == sb::log::Level::Error && line.text.find(file.string()) != std::string::npos &&
                 line.text.find(aside.string()) != std::string::npos;
    EXPECT_TRUE(named) << "no error line names both " << file << " and " << aside;

    EXPECT_TRUE(store.persistent());
    EXPECT_EQ(store.getInt("currency"), 0);
    EXPECT_TRUE(store.setInt("currency", 100));
    // Opened while the first store is still alive. It finds the value and moves nothing, so the
    // replacement file is itself sound.
    sb::SqlitePreferenceStore again(file);
    EXPECT_EQ(again.getInt("currency"), 100);
    EXPECT_TRUE(again.movedAside().empty());
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedStore, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqlitePreferenceStore, ASecondDamageThisSecondGetsItsOwnName) {
    TempFolder dir;
    fs::path file = dir / "prefs.db";
    // The two damaged files differ in their fill letter, which shows below that the second move
    // neither overwrote nor renamed the first kept file.
    writeBytes(file, std::string(4096, 'A'));
    sb::log::Capture log;
    // The temporary store is gone at the end of this statement, so the path is free to be damaged
    // again.
    fs::path first = sb::SqlitePreferenceStore(file).movedAside();
    writeBytes(file, std::string(4096, 'B'));
    fs::path second = sb::SqlitePreferenceStore(file).movedAside();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(readBytes(first) == std::string(4096, 'A'));
    EXPECT_TRUE(readBytes(second) == std::string(4096, 'B'));
}

TEST(SqlitePreferenceStore, NoUsableFolderRunsInMemory) {
    TempFolder dir;
    // A regular file stands where the parent folder should be. That blocks opening the database
    // even for a privileged user, whom folder permissions would not stop.
    writeBytes(dir / "not-a-folder", "x");
    sb::log::Capture log;
    sb::SqlitePreferenceStore store(dir / "not-a-folder" / "prefs.db");
    EXPECT_FALSE(store.persistent());
    EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "in memory"));
    EXPECT_TRUE(store.setInt("currency", 3));
    EXPECT_EQ(store.getInt("currency"), 3);
    EXPECT_EQ(readBytes(dir / "not-a-folder"), "x");
}

// ---- processes ----

// Writes keys "k<i>" = i for i in [first, first + count) and reports each returned write on `fd`.
[[noreturn]] void writeBurst(const fs::path& file, const std::string& prefix, int count, int fd) {
    // Only failures log here; they go to stderr to explain the exit code.
    sb::log::setSink([](sb::log::Level, std::string_view t) {
        std::fprintf(stderr, "writer %d: %.*s\n", static_cast<int>(getpid()), static_cast<int>(t.size()), t.data());
    });
    sb::SqlitePreferenceStore store(file);
    // Exit codes: 2 for a store that was moved aside or runs in memory, 1 for a failed write, 3
    // for a failed report, 0 when all is written. _exit skips the exit handlers and stream buffers
    // that the child inherited from the test process.
    if (!store.movedAside().empty() || !store.persistent()) _exit(2);
    for (int i = 0; i < count; ++i) {
        if (!store.setInt(keyOf(prefix, i), i)) _exit(1);
        if (!store.setString(keyOf(prefix + "text", i), std::string(100, static_cast<char>('a' + i % 26))))
            _exit(1);
        // Sent only after both writes have returned, so a number on the pipe vouches for the
        // integer key and the text key alike. A negative fd turns reporting off.
        if (fd >= 0 && write(fd, &i, sizeof i) != sizeof i) _exit(3);
    }
    _exit(0);
}

// Collects one whole int even if read delivers it in pieces. False means an error or the end of
// the pipe, which comes once every write end is closed.
bool readInt(int fd, int& out) {
    size_t got = 0;
    auto* p = reinterpret_cast<char*>(&out);
    while (got < sizeof out) {
        ssize_t n = read(fd, p + got, sizeof out - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

TEST(SqlitePreferenceStoreProcesses, EveryReturnedWriteSurvivesAKillMidBurst) {
    TempFolder dir;
    fs::path file = dir / "prefs.db";
    constexpr int kBurst = 1'000'000;  // far more than can finish before the kill
    for (int round = 0; round < 3; ++round) {
        // Gives "r0_", "r1_" and "r2_", so rounds share one file without sharing keys, and later
        // rounds open a file that has already been through a kill.
        const std::string prefix = keyOf("r", round) + "_";
        int pipeFd[2];
        ASSERT_EQ(pipe(pipeFd), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFd[0]);
            writeBurst(file, prefix, kBurst, pipeFd[1]);
        }
        // The parent must give up its copy of the write end. Otherwise the draining loop after the
        // kill would never see the end of the pipe and would hang.
        close(pipeFd[1]);

        // Let a different number of writes through each round, then kill without warning.
        int last = -1, value = 0;
        // The kill comes after report 50, 187 or 324, depending on the round.
        const int killAfter = 50 + round * 137;
        while (last < killAfter && readInt(pipeFd[0], value)) last = value;
        kill(child, SIGKILL);
        while (readInt(pipeFd[0], value)) last = value;  // reports written before the kill
        close(pipeFd[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // Being ended by a signal, not by an exit code, proves that the writer was still running
        // when it was killed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before the kill (status " << status << ")";
        ASSERT_GE(last, killAfter);
        ASSERT_LT(last, kBurst - 1);

        sb::log::Capture log;
        sb::SqlitePreferenceStore store(file);
        ASSERT_TRUE(store.movedAside().empty()) << "the store was unreadable after the kill";
        int missing = 0;
        // Checks up to and including the last reported number. The write after it may or may not
        // have landed, so nothing is claimed about it.
        for (int i = 0; i <= last; ++i) {
            missing += store.getInt(keyOf(prefix, i)) != i;
            missing += store.getString(keyOf(prefix + "text", i)).size() != 100;
        }
        EXPECT_EQ(missing, 0) << "round " << round << ": writes up to " << last << " were reported";
        EXPECT_TRUE(store.setInt(keyOf("after", round), 1));
    }
}

TEST(SqlitePreferenceStoreProcesses, TwoWritersAtOnceLoseNothing) {
    // Each round starts both writers on a file that does not exist yet, so they also race to create it.
    for (int round = 0; round < 3; ++round) {
        TempFolder dir;
        fs::path file = dir / "prefs.db";
        constexpr int kWrites = 300;
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = fork();
            ASSERT_GE(children[c], 0);
            // The writers use separate prefixes, "w0_" and "w1_", so neither can hide a lost write
            // of the other. writeBurst does not return, so a child never goes on to fork or check.
            if (children[c] == 0) writeBurst(file, keyOf("w", c) + "_", kWrites, -1);
        }
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer failed a write or found the store unusable";
        }
        sb::SqlitePreferenceStore store(file);
        EXPECT_TRUE(store.movedAside().empty());
        int missing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kWrites; ++i) missing += store.getInt(keyOf(keyOf("w", c) + "_", i)) != i;
        EXPECT_EQ(missing, 0) << "round " << round;
        // A kept-aside file here would mean that one writer took the other's half-created database
        // for a damaged one.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();
    }
}

// ---- the process-wide store ----

TEST(Preferences, InstalledStoreIsTheCurrentOneUntilRestored) {
    auto* before = &sb::preferences();
    {
        sb::ScopedPreferences scoped;
        EXPECT_EQ(&sb::preferences(), &scoped.store());
        sb::preferences().setInt("currency", 9);
        EXPECT_EQ(scoped.store().getInt("currency"), 9);
    }
    EXPECT_EQ(&sb::preferences(), before);
    // The 9 went to the scoped store alone; the store that is current again never saw it.
    EXPECT_EQ(sb::preferences().getInt("currency"), 0);
}

}  // namespace
