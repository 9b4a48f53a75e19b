#pragma once
// The preference store: a persistent key-value store of 32-bit integers, floats and texts.
//
// Semantics (what the game relies on):
// - A key that was never written reads 0, 0.0f or "" (no caller passes a default).
// - A key holds one type at a time; a write of another type replaces it. Reading a key as a type it
//   does not hold returns that type's default, as if absent (getFloat of an int key is 0.0f), but
//   hasKey is true for it.
// - Every write is durable when the call returns and every read goes to the store, so a value written
//   is seen at once by any later read, also through another store object or process on the same file.
//   There is no cache and no flush call.
// - Setters return false (and log an error) when the write could not be stored; getters never fail
//   visibly: a read error logs and returns the default.
// - Counters change through addInt (one step no other writer can come between, saturating, so two
//   processes on one folder never lose an increment and nothing wraps near 2^31) and raiseInt (keep the
//   higher); several reads and writes that belong together go through transaction().
//
// SqlitePreferenceStore keeps one table (key, type, value) in a database file, in WAL mode with
// synchronous=FULL: each commit fsyncs the log before returning, so a returned write survives a killed
// process and also a power loss (the phone's battery dying), which NORMAL would not. Keys and values are
// bound parameters. A busy timeout (and a retry of busy commits) lets two processes share one store.
//
// A file that cannot be opened or is damaged is never deleted: it is renamed to
// "<file>.corrupt-<UTC timestamp>" (with its -wal/-shm beside it under the same new name), an error
// line names both files, and a fresh store is created in its place. When even that fails the store
// runs in memory for this run, so the game keeps going. A file held locked by another process is left
// alone (it is busy, not damaged).
//
// The write-ahead log is checkpointed every few pages and cut back to a small size, so it stays tens
// of kilobytes however long the game runs. When a write fails because the disk is full (or the file
// cannot be written), one error says that progress cannot be saved; further failures in a row stay
// quiet until a write succeeds again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace sb {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual std::int32_t getInt(std::string_view key) = 0;
    virtual float getFloat(std::string_view key) = 0;
    virtual std::string getString(std::string_view key) = 0;
    virtual bool setInt(std::string_view key, std::int32_t value) = 0;
    virtual bool setFloat(std::string_view key, float value) = 0;
    virtual bool setString(std::string_view key, std::string_view value) = 0;
    virtual bool hasKey(std::string_view key) = 0;
    // Removing an absent key is not an error.
    virtual bool deleteKey(std::string_view key) = 0;

    // Runs `body` as one transaction on this store: no other writer (thread or process) writes between
    // its reads and writes, and its writes land together or not at all (`body` returns false, or a
    // write fails, to drop them). Calls from `body` on this store are part of it; a nested call just
    // runs `body`. False when the transaction could not be stored.
    virtual bool transaction(const std::function<bool()>& body) = 0;

    // Moves what was written into the main file (the app is about to be suspended and may be killed
    // without another call). Every write is already durable; this leaves no journal to replay.
    virtual bool flush() { return true; }

    // Adds `delta` to an int key in one step, saturating at [lo, hi]; an absent key, or one of another
    // type, counts as 0. A value already past a bound in the direction of the change is kept (an
    // increment never lowers it). The stored value, or nullopt when it could not be stored.
    std::optional<std::int32_t> addInt(std::string_view key, std::int32_t delta,
                                       std::int32_t lo = std::numeric_limits<std::int32_t>::min(),
                                       std::int32_t hi = std::numeric_limits<std::int32_t>::max());
    // Stores `value` when it is higher than the stored int (absent or another type counts as 0).
    // False when a needed write could not be stored.
    bool raiseInt(std::string_view key, std::int32_t value);

    // The saturating step addInt stores, for stores and tests alike.
    static std::int32_t addSaturating(std::int64_t value, std::int32_t delta, std::int32_t lo, std::int32_t hi);

protected:
    // The stored int of `key` (0 when absent or of another type); false on a read error, so a counter
    // is never rewritten from a value that could not be read.
    virtual bool readInt(std::string_view key, std::int32_t& out) = 0;
};

// The same semantics held in a map; for unit tests and as the last-resort store.
class InMemoryPreferenceStore final : public PreferenceStore {
public:
    std::int32_t getInt(std::string_view key) override;
    float getFloat(std::string_view key) override;
    std::string getString(std::string_view key) override;
    bool setInt(std::string_view key, std::int32_t value) override;
    bool setFloat(std::string_view key, float value) override;
    bool setString(std::string_view key, std::string_view value) override;
    bool hasKey(std::string_view key) override;
    bool deleteKey(std::string_view key) override;
    bool transaction(const std::function<bool()>& body) override;

protected:
    bool readInt(std::string_view key, std::int32_t& out) override;

private:
    using Value = std::variant<std::int32_t, float, std::string>;
    std::recursive_mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
    bool inTransaction_ = false;
};

struct SqlitePreferenceOptions {
    // Longest wait for another process's lock before a read or write gives up (milliseconds).
    int busyTimeoutMs = 5000;
    // FULL survives power loss; NORMAL survives only a killed process. Benchmarks compare the two.
    bool syncFull = true;
    // The log is copied into the store once it holds this many pages (4 KB each)...
    int walCheckpointPages = 16;
    // ...and then cut back to at most this many bytes.
    std::int64_t walSizeLimitBytes = 64 * 1024;
};

class SqlitePreferenceStore final : public PreferenceStore {
public:
    explicit SqlitePreferenceStore(std::filesystem::path file, SqlitePreferenceOptions options = {});
    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    std::int32_t getInt(std::string_view key) override;
    float getFloat(std::string_view key) override;
    std::string getString(std::string_view key) override;
    bool setInt(std::string_view key, std::int32_t value) override;
    bool setFloat(std::string_view key, float value) override;
    bool setString(std::string_view key, std::string_view value) override;
    bool hasKey(std::string_view key) override;
    bool deleteKey(std::string_view key) override;
    bool transaction(const std::function<bool()>& body) override;
    bool flush() override;

    const std::filesystem::path& file() const { return file_; }
    // False when the store fell back to memory because no file could be used.
    bool persistent() const { return persistent_; }
    // Where a damaged file was moved this run; empty when none was.
    const std::filesystem::path& movedAside() const { return movedAside_; }
    // True from a failed write until a write succeeds again (progress is not being saved).
    bool writesFailing() const { return writesFailing_; }

protected:
    bool readInt(std::string_view key, std::int32_t& out) override;

private:
    enum class Type { Int = 0, Float = 1, Text = 2 };
    bool open(const std::filesystem::path& target, std::string& why, bool& damaged);
    void close();
    bool prepareStatements(int& rc);
    // Prepares and steps `sql` to the end with step()'s busy retries; SQLITE_OK or the failing code.
    int run(const char* sql);
    bool write(std::string_view key, Type type, const std::variant<std::int32_t, double, std::string_view>& value);
    // Steps `stmt` until it is done or a row is ready, retrying busy results up to the busy timeout.
    int step(sqlite3_stmt* stmt);
    sqlite3_stmt* select(std::string_view key, Type& type);
    // Notes a write's result: the first failure of a run of them logs why progress cannot be saved.
    bool wrote(int rc, std::string_view what, std::string_view key);

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    SqlitePreferenceOptions options_;
    bool persistent_ = true;
    bool writesFailing_ = false;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
    std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
};

// The process-wide store the game reads and writes. Until one is installed it is a memory store
// (a warning is logged on first use), so code under test never touches a player's file.
PreferenceStore& preferences();
// Installs `store` as the current one and returns the previous one (which may be null).
std::unique_ptr<PreferenceStore> installPreferences(std::unique_ptr<PreferenceStore> store);
// Installs a SqlitePreferenceStore on "prefs.db" in the writable folder. Called once at start-up.
void openDefaultPreferences();

// Installs a store for the lifetime of a test and restores the previous one after.
class ScopedPreferences {
public:
    explicit ScopedPreferences(std::unique_ptr<PreferenceStore> store = std::make_unique<InMemoryPreferenceStore>());
    ~ScopedPreferences();
    ScopedPreferences(const ScopedPreferences&) = delete;
    ScopedPreferences& operator=(const ScopedPreferences&) = delete;
    PreferenceStore& store() { return *current_; }

private:
    PreferenceStore* current_;
    std::unique_ptr<PreferenceStore> previous_;
};

}  // namespace sb
