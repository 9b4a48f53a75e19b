// Counters in the preference store: saturating adds, one step across processes, a small log, and a
// full disk said once.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "support/preference_stores.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using sb::test::TempFolder;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Each TEST_P below runs once for every kind of store named in the instantiation, so all of them
// must obey the same rules.
class Counters : public sb::test::EachStore {};

TEST_P(Counters, AddSaturatesAndNeverLowersAValuePastItsBound) {
    struct Case {
        const char* what;
        std::optional<std::int32_t> start;  // nullopt: absent
        std::int32_t delta, lo, hi, expected;
    };
    // The sum is held between lo and hi, but a start already above hi is not pulled down. With hi
    // at 2^31-1, adding 5 to hi - 2 would pass it by 3 and stops at hi. With hi at 4, a stored 7
    // plus 1 stays 7. A start below lo is lifted: -5 plus 1 is -4, which becomes 0.
    const Case cases[] = {
        {"absent counts as 0", std::nullopt, 3, kMin, kMax, 3},
        {"plain add", 10, 5, kMin, kMax, 15},
        {"saturates at 2^31-1", kMax - 2, 5, kMin, kMax, kMax},
        {"stays at 2^31-1", kMax, 1, kMin, kMax, kMax},
        {"saturates at the floor", kMin + 1, -5, kMin, kMax, kMin},
        {"coins never below 0", 3, -10, 0, kMax, 0},
        {"a negative balance is lifted to 0", -5, 1, 0, kMax, 0},
        {"upgrade stops at 4", 4, 1, kMin, 4, 4},
        {"upgrade reaches 4", 3, 1, kMin, 4, 4},
        {"a value above the top is kept", 7, 1, kMin, 4, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left, so that a case without a start value really begins
        // with no key.
        store->deleteKey("k");
        if (c.start) store->setInt("k", *c.start);
        EXPECT_EQ(store->addInt("k", c.delta, c.lo, c.hi), c.expected);
        EXPECT_EQ(store->getInt("k"), c.expected);
    }
    store->setString("t", "text");  // another type counts as 0 and becomes an int
    EXPECT_EQ(store->addInt("t", 2), 2);
    EXPECT_EQ(store->getInt("t"), 2);
}

TEST_P(Counters, RaiseKeepsTheHigherAndATransactionThatGivesUpLeavesNothing) {
    // The result says that nothing went wrong, not that the value changed: it is true here
    // although no key is written, and true again below when 20 does not beat 50.
    EXPECT_TRUE(store->raiseInt("high", 0));
    EXPECT_FALSE(store->hasKey("high"));  // 0 is not higher than the absent 0
    EXPECT_TRUE(store->raiseInt("high", 50));
    EXPECT_TRUE(store->raiseInt("high", 20));
    EXPECT_EQ(store->getInt("high"), 50);

    store->setInt("a", 1);
    // Returning false undoes both writes, the changed key and the new one, and transaction()
    // passes the false on.
    EXPECT_FALSE(store->transaction([&] {
        store->setInt("a", 2);
        store->setString("b", "x");
        return false;
    }));
    EXPECT_EQ(store->getInt("a"), 1);
    EXPECT_FALSE(store->hasKey("b"));
    EXPECT_TRUE(store->transaction([&] { return store->setInt("a", 3) && store->setInt("b", 4); }));
    EXPECT_EQ(store->getInt("a") + store->getInt("b"), 7);
}

INSTANTIATE_TEST_SUITE_P(Stores, Counters, sb::test::kEachStore, sb::test::storeName);

TEST(SqliteCounters, ProcessesAddingToOneFileLoseNothing) {
    TempFolder dir;
    const fs::path file = dir / "prefs.db";
    { sb::SqlitePreferenceStore(file).setInt("currency", 0); }
    // The parent has already closed its own store at this point. An SQLite connection must not be
    // carried across fork(), so every child opens the file for itself.
    constexpr int kProcesses = 4, kAdds = 150;
    pid_t children[kProcesses];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        // The child has to leave through _exit(). Returning would let it carry on with the
        // parent's test run, and exit() would run the parent's cleanup a second time.
        if (child == 0) {
            sb::log::setSink([](sb::log::Level, std::string_view t) {
                std::fprintf(stderr, "adder: %.*s\n", static_cast<int>(t.size()), t.data());
            });
            sb::SqlitePreferenceStore store(file);
            for (int i = 0; i < kAdds; ++i) {
                if (!store.addInt("currency", 1)) _exit(1);
                // This key does not exist when the children start, so they also compete to create
                // it.
                if (!store.addInt("numberMusicComplete", 1)) _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // Tells a child that crashed from one that ended with code 1 because an add failed.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    sb::SqlitePreferenceStore store(file);
    // Four processes with 150 adds each make 600. A read and a write done as separate steps would
    // let two processes store the same sum and end up lower.
    EXPECT_EQ(store.getInt("currency"), kProcesses * kAdds);
    EXPECT_EQ(store.getInt("numberMusicComplete"), kProcesses * kAdds);
}

TEST(SqliteCounters, TheLogStaysSmallOverALongSession) {
    TempFolder dir;
    const fs::path file = dir / "prefs.db";
    sb::SqlitePreferenceStore store(file);
    std::uintmax_t largest = 0;
    for (int i = 0; i < 3000; ++i) {  // far more writes than many runs make
        ASSERT_TRUE(store.addInt("currency", 1));
        // The second write goes round 40 keys, so the log grows through repeated changes and not
        // because the database itself gets large.
        store.setInt("key" + std::to_string(i % 40), i);
        if (i % 100 == 0) {
            std::error_code ec;
            // On an error file_size gives the largest possible number, so a missing -wal file
            // would fail the limit below instead of passing as 0 bytes.
            largest = std::max(largest, fs::file_size(dir / "prefs.db-wal", ec));
        }
    }
    // The default would let it reach about 4 MB before its first checkpoint.
    EXPECT_LE(largest, 160u * 1024) << "the -wal file grew to " << largest << " bytes";
    EXPECT_EQ(store.getInt("currency"), 3000);
}

// ---- a disk that fills up: a VFS over the default one whose writes fail while `full` is set ----

struct FullDisk {
    // The state is static because SQLite calls plain function pointers, which cannot carry an
    // object with them. As a result only one FullDisk can be in use at a time.
    static inline std::atomic<bool> full{false};
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs shim{};
    static inline sqlite3_io_methods methods{};

    // SQLite only knows the sqlite3_file at the front, so base must stay the first member for the
    // casts to hold. The real file object lies directly behind this struct in the same block of
    // memory.
    struct File {
        sqlite3_file base;
        sqlite3_file* inner;
    };
    static sqlite3_file* in(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
        // SQLite closes a file whose pMethods is set even if opening it failed. It therefore stays
        // null until the real open has set its own.
        file->base.pMethods = nullptr;
        const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
        if (file->inner->pMethods) {
            // The table is filled once, at the first file opened, and iVersion 0 marks it as still
            // empty. Sharing it is possible because each entry looks up the methods of the file it
            // is given.
            if (methods.iVersion == 0) init(*file->inner->pMethods);
            file->base.pMethods = &methods;
        }
        return rc;
    }
    static void init(const sqlite3_io_methods& m) {
        // The copy gives a complete table to start from. Every entry that is used must then be
        // replaced, since the real functions expect the inner file and would misread the wrapper.
        methods = m;
        methods.xClose = [](sqlite3_file* f) { return in(f)->pMethods->xClose(in(f)); };
        methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return in(f)->pMethods->xRead(in(f), b, n, o); };
        methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            // The real file is not touched when the disk is "full". Reads, locks and syncs still
            // go through, so only the writing fails.
            return full ? SQLITE_FULL : in(f)->pMethods->xWrite(in(f), b, n, o);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return in(f)->pMethods->xTruncate(in(f), s); };
        methods.xSync = [](sqlite3_file* f, int fl) { return in(f)->pMethods->xSync(in(f), fl); };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return in(f)->pMethods->xFileSize(in(f), s); };
        methods.xLock = [](sqlite3_file* f, int l) { return in(f)->pMethods->xLock(in(f), l); };
        methods.xUnlock = [](sqlite3_file* f, int l) { return in(f)->pMethods->xUnlock(in(f), l); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* r) { return in(f)->pMethods->xCheckReservedLock(in(f), r); };
        methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return in(f)->pMethods->xFileControl(in(f), op, a); };
        methods.xSectorSize = [](sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) { return in(f)->pMethods->xDeviceCharacteristics(in(f)); };
        methods.xShmMap = [](sqlite3_file* f, int p, int s, int e, void volatile** o) {
            return in(f)->pMethods->xShmMap(in(f), p, s, e, o);
        };
        methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return in(f)->pMethods->xShmLock(in(f), o, n, fl); };
        methods.xShmBarrier = [](sqlite3_file* f) { in(f)->pMethods->xShmBarrier(in(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int d) { return in(f)->pMethods->xShmUnmap(in(f), d); };
        // No memory-mapped reads through the shim: they would bypass it.
        methods.iVersion = 2;
    }

    FullDisk() {
        real = sqlite3_vfs_find(nullptr);
        shim = *real;
        shim.zName = "fulldisk";
        // SQLite allocates this many bytes for each open file, so it must cover the wrapper and
        // the real file behind it.
        shim.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        shim.xOpen = open;
        // The 1 makes the shim the default, so a store that asks for no particular VFS gets it.
        // Stores opened earlier keep the real one.
        sqlite3_vfs_register(&shim, 1);
    }
    ~FullDisk() {
        full = false;
        sqlite3_vfs_unregister(&shim);
        sqlite3_vfs_register(real, 1);
    }
};

int linesSaying(const sb::log::Capture& log, std::string_view text) {
    int n = 0;
    // Counts lines, not matches: a line that contains the text twice still adds one.
    for (const auto& l : log.lines()) n += l.text.find(text) != std::string::npos;
    return n;
}

TEST(SqliteCounters, AFullDiskIsSaidOnceAndNothingStoredIsLost) {
    TempFolder dir;
    // Declared before the stores so that it is destroyed after them. Their files must be closed
    // before the shim is unregistered.
    FullDisk disk;
    sb::log::Capture log;
    sb::SqlitePreferenceStore store(dir / "prefs.db");
    ASSERT_TRUE(store.persistent());
    ASSERT_TRUE(store.setInt("currency", 10));
    ASSERT_TRUE(store.setString("_word", "SKY"));

    FullDisk::full = true;
    EXPECT_FALSE(store.addInt("currency", 5).has_value());
    EXPECT_FALSE(store.setInt("level_game", 3));
    EXPECT_FALSE(store.raiseInt("higscore0", 900));
    // Deleting a key is a write too, so it fails like the others and the word can still be read
    // below.
    EXPECT_FALSE(store.deleteKey("_word"));
    EXPECT_TRUE(store.writesFailing());
    EXPECT_EQ(linesSaying(log, "Progress cannot be saved"), 1);
    EXPECT_EQ(linesSaying(log, "the disk is full"), 1);
    // One line in total, together with the two counts above, means that both phrases stand in the
    // same message and that the other three failures added nothing.
    EXPECT_EQ(log.lines().size(), 1u) << log.lines().back().text;
    EXPECT_EQ(store.getInt("currency"), 10);  // reads go on, and see the last stored values
    EXPECT_EQ(store.getString("_word"), "SKY");

    FullDisk::full = false;  // space freed: writes work again, and a later failure is said again
    // 10 plus 5 is 15, so the add that failed before left no trace. This success also ends the
    // failing state, which is why the next failure is reported again and the count reaches 2.
    EXPECT_EQ(store.addInt("currency", 5), 15);
    EXPECT_FALSE(store.writesFailing());
    FullDisk::full = true;
    EXPECT_FALSE(store.setInt("level_game", 4));
    EXPECT_EQ(linesSaying(log, "Progress cannot be saved"), 2);
    FullDisk::full = false;
    // A second store on the same file shows that the values are on disk and not only in the first
    // store's memory.
    sb::SqlitePreferenceStore reopened(dir / "prefs.db");
    EXPECT_TRUE(reopened.movedAside().empty());
    EXPECT_EQ(reopened.getInt("currency"), 15);
    EXPECT_EQ(reopened.getString("_word"), "SKY");
}

}  // namespace
