/*
 * Stores typed values by key, either in a map or in one SQLite table, behind a common interface.
 * The counter helpers are built on transaction(), readInt() and setInt(), so both stores share
 * them. The SQLite store checks its file while opening, moves a damaged one aside, and falls back
 * to an in-memory database. Its three prepared statements are shared, so the methods using them
 * hold mutex_ and reset them afterwards. A transaction body calls methods that lock mutex_ again
 * on the same thread, so the mutex must be recursive.
 */
#include "engine/services/preferences.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/service_slot.h"

namespace fs = std::filesystem;

namespace sb {

// ---- counters, for every store ----

std::int32_t PreferenceStore::addSaturating(std::int64_t value, std::int32_t delta, std::int32_t lo, std::int32_t hi) {
    // The sum is made in 64 bits, so adding two 32-bit numbers cannot overflow before it is
    // limited.
    const std::int64_t next = value + delta;
    // A value already outside the range is not pulled back by a change that leads further out.
    // With limits 0 and 100, 98 + 5 gives 100, but 120 + 5 stays 120, because the upper limit
    // becomes max(100, 120). 120 - 5 gives 115, which the other branch then cuts to 100.
    const std::int64_t out = delta >= 0 ? std::max<std::int64_t>(lo, std::min(next, std::max<std::int64_t>(hi, value)))
                                        : std::min<std::int64_t>(hi, std::max(next, std::min<std::int64_t>(lo, value)));
    return static_cast<std::int32_t>(out);
}

std::optional<std::int32_t> PreferenceStore::addInt(std::string_view key, std::int32_t delta, std::int32_t lo,
                                                    std::int32_t hi) {
    std::optional<std::int32_t> stored;
    const bool ok = transaction([&] {
        std::int32_t now = 0;
        // readInt() and not getInt(): a failed read must end the change, since taking it as 0
        // would overwrite the real count.
        if (!readInt(key, now)) return false;
        const std::int32_t next = addSaturating(now, delta, lo, hi);
        if (!setInt(key, next)) return false;
        stored = next;
        return true;
    });
    // `stored` is set inside the body, before the commit, so it counts only when the whole
    // transaction succeeded.
    return ok ? stored : std::nullopt;
}

// Sets the key only when the new value is higher, with read and write in one transaction so no
// other writer comes between. A missing key counts as 0, so raising it to 0 or below writes
// nothing and still succeeds.
bool PreferenceStore::raiseInt(std::string_view key, std::int32_t value) {
    return transaction([&] {
        std::int32_t now = 0;
        if (!readInt(key, now)) return false;
        return value <= now || setInt(key, value);
    });
}

// ---- InMemoryPreferenceStore ----

std::int32_t InMemoryPreferenceStore::getInt(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    // A value stored under another type reads as 0, as if the key were missing; nothing is
    // converted.
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : 0;
}

float InMemoryPreferenceStore::getFloat(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0f;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : 0.0f;
}

std::string InMemoryPreferenceStore::getString(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
}

bool InMemoryPreferenceStore::setInt(std::string_view key, std::int32_t value) {
    std::lock_guard lock(mutex_);
    // The new value replaces the old one together with its type, so after setFloat() on the same
    // key getInt() gives 0.
    values_.insert_or_assign(std::string(key), Value(value));
    return true;
}

bool InMemoryPreferenceStore::setFloat(std::string_view key, float value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), Value(value));
    return true;
}

bool InMemoryPreferenceStore::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), Value(std::string(value)));
    return true;
}

bool InMemoryPreferenceStore::hasKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

bool InMemoryPreferenceStore::deleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Deleting a missing key succeeds, as it does in the SQLite store, where a DELETE that matches
    // no row is no error.
    if (it != values_.end()) values_.erase(it);
    return true;
}

bool InMemoryPreferenceStore::transaction(const std::function<bool()>& body) {
    std::lock_guard lock(mutex_);
    // The lock keeps other threads out; a copy taken first undoes a body that gives up.
    const bool outer = !inTransaction_;
    std::optional<decltype(values_)> before;
    // Only the outermost call copies the map and may restore it; a nested call runs its body under
    // the outer one's copy.
    if (outer) before = values_;
    inTransaction_ = true;
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        // An exception undoes the changes just as a false result does, and then goes on to the
        // caller.
        if (outer) {
            values_ = std::move(*before);
            inTransaction_ = false;
        }
        throw;
    }
    if (outer) {
        if (!ok) values_ = std::move(*before);
        inTransaction_ = false;
    }
    return ok;
}

// A map read cannot fail the way a database read can, so this reports success even for a missing
// key, with 0 in `out`.
bool InMemoryPreferenceStore::readInt(std::string_view key, std::int32_t& out) {
    out = getInt(key);
    return true;
}

// ---- SqlitePreferenceStore ----

namespace {

// The type numbers are what write() stores from Type and select() casts back, so renumbering the
// enum would misread existing stores. The value column declares no type, so SQLite keeps each
// value as it was bound.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"  // 0 int, 1 float, 2 text
    " value NOT NULL"
    ") WITHOUT ROWID";

// Resets a statement when a use of it ends, so no read transaction (and no stale snapshot) is left open.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse() {
        if (stmt) {
            // A reset alone keeps the bound values, so they are cleared as well and do not linger
            // until the next use.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
};

// Extended result codes carry detail above the low byte, so only that byte is compared:
// SQLITE_BUSY_SNAPSHOT, 517, masks to 5, which is SQLITE_BUSY.
bool isBusy(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Decides whether the constructor may move the file aside. It covers files that cannot be opened
// or written as well as broken contents; a full disk or an I/O error is not in the list, so those
// leave the file where it is.
bool isDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_CANTOPEN ||
           primary == SQLITE_PERM || primary == SQLITE_READONLY || primary == SQLITE_AUTH ||
           primary == SQLITE_FORMAT;
}

// Gives a stamp such as 20250203-140506. It is only exact to the second, which is why moveAside()
// may have to add a number.
std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    // += appends to the name itself, where /= would add a folder level: prefs.db becomes
    // prefs.db-wal.
    out += std::string(suffix);
    return out;
}

// Moves `file` and its -wal/-shm to a name not yet taken; returns the new name of `file`, empty on failure.
fs::path moveAside(const fs::path& file, std::string& why) {
    std::string base = ".corrupt-" + utcStamp();
    fs::path target;
    std::error_code ec;
    // The first try has no number and the next ones end in -2, -3 and so on. The -wal name must be
    // free too, or an older log would end up paired with the newly moved file.
    for (int n = 1;; ++n) {
        target = withSuffix(file, n == 1 ? base : base + "-" + std::to_string(n));
        if (!fs::exists(target, ec) && !fs::exists(withSuffix(target, "-wal"), ec)) break;
    }
    // The main file moves first; if that fails, its side files have not been touched and the set
    // stays together.
    fs::rename(file, target, ec);
    if (ec) {
        why = ec.message();
        return {};
    }
    for (const char* side : {"-wal", "-shm"}) {
        // SQLite finds a log by the database name plus "-wal", so the log gets the new name as
        // well and its changes stay with the kept file.
        fs::path from = withSuffix(file, side);
        if (fs::exists(from, ec)) {
            std::error_code moveEc;
            fs::rename(from, withSuffix(target, side), moveEc);
            // A -shm left behind is rebuilt; a -wal left behind would be replayed into the fresh store.
            if (moveEc && std::string_view(side) == "-wal") fs::remove(from, moveEc);
        }
    }
    return target;
}

}  // namespace

// Tries the file, then a fresh file if the damaged one could be moved away, then a database in
// memory. Each attempt starts with open() closing what the last one left.
SqlitePreferenceStore::SqlitePreferenceStore(fs::path file, SqlitePreferenceOptions options)
    : file_(std::move(file)), options_(options) {
    std::string why;
    bool damaged = false;
    if (open(file_, why, damaged)) return;

    std::error_code ec;
    // A store that is merely busy is not damaged, so it skips the move and goes straight to
    // memory. The file must also exist, as an unreachable path leaves nothing to move.
    if (damaged && fs::exists(file_, ec)) {
        std::string moveWhy;
        fs::path aside = moveAside(file_, moveWhy);
        if (!aside.empty()) {
            movedAside_ = aside;
            log::error("Preference store " + file_.string() + " is damaged or cannot be opened (" + why +
                       "); kept it as " + aside.string() + " and started a fresh store at " + file_.string());
            std::string freshWhy;
            bool freshDamaged = false;
            if (open(file_, freshWhy, freshDamaged)) return;
            // The final error line should give the reason the fresh store failed, not the damage
            // already reported above.
            why = freshWhy;
        } else {
            log::error("Preference store " + file_.string() + " is damaged or cannot be opened (" + why +
                       ") and cannot be moved aside (" + moveWhy + "); the file is left untouched");
        }
    }
    log::error("Preference store " + file_.string() + " is unavailable (" + why +
               "); progress is kept in memory for this run only");
    persistent_ = false;
    std::string memWhy;
    bool memDamaged = false;
    // ":memory:" is SQLite's name for a private database without a file, so the same statements
    // and methods go on working while nothing outlives the run.
    open(":memory:", memWhy, memDamaged);
}

SqlitePreferenceStore::~SqlitePreferenceStore() { close(); }

// Statements are finalized before their connection is closed. Finalizing null does nothing and the
// pointers are cleared, so this may run repeatedly or after a half-finished open().
void SqlitePreferenceStore::close() {
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    select_ = upsert_ = delete_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqlitePreferenceStore::open(const fs::path& target, std::string& why, bool& damaged) {
    close();
    damaged = false;
    // The message is read before close(), because it belongs to the connection. A `damaged`
    // already set by the caller is kept, but a busy result clears it, so a store another program
    // is using is not moved aside.
    auto fail = [&](int rc, const std::string& what) {
        why = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        damaged = !isBusy(rc) && (isDamage(rc) || damaged);
        close();
        return false;
    };
    int rc = sqlite3_open_v2(target.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "open");
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
    // Closing a connection deletes the -wal; a damaged store's log must survive to be kept aside.
    int persistWal = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persistWal);

    // Everything is checked before anything is written, so a damaged file is kept exactly as it was found.
    // quick_check reads the header (a file that is not a database fails here) and walks every page,
    // which also finds a truncated file; the store is small, so this is cheap.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "integrity check");
    rc = step(check);
    // The text is copied now because finalizing the statement frees it. A sound file gives the
    // single row "ok"; for a damaged one the first problem is enough to decide.
    std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : "";
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) return fail(rc, "integrity check");
    if (verdict != "ok") {
        damaged = true;
        why = "integrity check: " + verdict;
        close();
        return false;
    }

    // A table of our name but another shape (another tool's file) fails to prepare: damaged too.
    bool hasTable = false;
    {
        sqlite3_stmt* probe = nullptr;
        rc = sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", -1,
                                &probe, nullptr);
        if (rc != SQLITE_OK) return fail(rc, "schema");
        rc = step(probe);
        hasTable = rc == SQLITE_ROW;
        sqlite3_finalize(probe);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc, "schema");
    }
    if (hasTable && !prepareStatements(rc)) {
        // A missing column gives a plain SQLITE_ERROR, which isDamage() does not list, so the flag
        // is set here before fail() sees it.
        damaged = !isBusy(rc);
        return fail(rc, "schema");
    }

    // Switching to WAL takes a lock without calling the busy handler, so a second process opening
    // a new store at the same moment gets "locked" at once; run() retries up to the busy timeout.
    rc = run("PRAGMA journal_mode=WAL");
    if (rc != SQLITE_OK) return fail(rc, "journal mode");
    // FULL syncs the log at each commit. NORMAL syncs less often, so a power cut may lose the
    // latest commits but does not corrupt the store.
    rc = run(options_.syncFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    if (rc != SQLITE_OK) return fail(rc, "synchronous");
    // A small store rewrites the same few pages: checkpoint often and cut the log back, so it never
    // grows by every write of a long session (and never fills a nearly full disk).
    rc = run(("PRAGMA wal_autocheckpoint=" + std::to_string(options_.walCheckpointPages)).c_str());
    if (rc != SQLITE_OK) return fail(rc, "log checkpoint");
    rc = run(("PRAGMA journal_size_limit=" + std::to_string(options_.walSizeLimitBytes)).c_str());
    if (rc != SQLITE_OK) return fail(rc, "log size limit");
    if (!hasTable) {
        rc = run(kSchema);
        if (rc != SQLITE_OK) return fail(rc, "schema");
        if (!prepareStatements(rc)) return fail(rc, "prepare");
    }
    // Only a store that opened completely goes back to removing its log on close; the failures
    // above close with the log kept.
    persistWal = 0;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persistWal);
    return true;
}

// `rc` hands the cause back so that open() can tell a lock from a wrong table shape. Statements
// prepared before a failure are left for close() to finalize.
bool SqlitePreferenceStore::prepareStatements(int& rc) {
    const struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } statements[] = {
        {&select_, "SELECT type, value FROM prefs WHERE key = ?1"},
        {&upsert_,
         "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3)"
         " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
        {&delete_, "DELETE FROM prefs WHERE key = ?1"},
    };
    for (const auto& s : statements) {
        rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

int SqlitePreferenceStore::run(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    do {
        rc = step(stmt);
    } while (rc == SQLITE_ROW);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int SqlitePreferenceStore::step(sqlite3_stmt* stmt) {
    // The busy handler covers most waits; a few busy results (WAL recovery by another process) skip it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.busyTimeoutMs);
    while (true) {
        int rc = sqlite3_step(stmt);
        // The deadline is checked after an attempt, so even a timeout of 0 tries once. When time
        // runs out the busy code itself is returned and the caller reports it.
        if (!isBusy(rc) || std::chrono::steady_clock::now() >= deadline) return rc;
        // The statement has to be reset before it is tried again; its bindings survive the reset.
        sqlite3_reset(stmt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The caller holds mutex_ and a StatementUse on select_, since the returned row is valid only
// until the reset. Null means either no such key or a failed read; the failure is logged, but
// callers that must tell them apart use readInt().
sqlite3_stmt* SqlitePreferenceStore::select(std::string_view key, Type& type) {
    // The length is passed because a string_view need not end in a zero byte, and SQLITE_TRANSIENT
    // makes SQLite take its own copy.
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = step(select_);
    if (rc == SQLITE_ROW) {
        type = static_cast<Type>(sqlite3_column_int(select_, 0));
        return select_;
    }
    if (rc != SQLITE_DONE)
        log::error("Preference store " + file_.string() + ": cannot read key '" + std::string(key) +
                   "' (" + sqlite3_errmsg(db_) + ")");
    return nullptr;
}

std::int32_t SqlitePreferenceStore::getInt(std::string_view key) {
    std::lock_guard lock(mutex_);
    // Declared after the lock, so it is destroyed first: the statement is reset while the mutex is
    // still held, and after the result has been read from the row.
    StatementUse use{select_};
    Type type{};
    sqlite3_stmt* row = select(key, type);
    if (!row || type != Type::Int) return 0;
    return static_cast<std::int32_t>(sqlite3_column_int64(row, 1));
}

float SqlitePreferenceStore::getFloat(std::string_view key) {
    std::lock_guard lock(mutex_);
    StatementUse use{select_};
    Type type{};
    sqlite3_stmt* row = select(key, type);
    if (!row || type != Type::Float) return 0.0f;
    return static_cast<float>(sqlite3_column_double(row, 1));
}

std::string SqlitePreferenceStore::getString(std::string_view key) {
    std::lock_guard lock(mutex_);
    StatementUse use{select_};
    Type type{};
    sqlite3_stmt* row = select(key, type);
    if (!row || type != Type::Text) return {};
    // Pointer and byte count are read separately, so a text with zero bytes inside comes back
    // whole. The size is asked for after the pointer, the order SQLite advises.
    const auto* text = static_cast<const char*>(sqlite3_column_blob(row, 1));
    int size = sqlite3_column_bytes(row, 1);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

bool SqlitePreferenceStore::hasKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    StatementUse use{select_};
    Type type{};
    return select(key, type) != nullptr;
}

// Common path of the three setters: one upsert stores type and value together, so a key that
// changes type cannot keep its old tag.
bool SqlitePreferenceStore::write(std::string_view key, Type type,
                                  const std::variant<std::int32_t, double, std::string_view>& value) {
    std::lock_guard lock(mutex_);
    StatementUse use{upsert_};
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(upsert_, 2, static_cast<int>(type));
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        sqlite3_bind_int64(upsert_, 3, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        sqlite3_bind_double(upsert_, 3, *d);
    } else {
        auto text = std::get<std::string_view>(value);
        sqlite3_bind_text(upsert_, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // The statement is reset only after wrote() returns, so the message it reads still belongs to
    // this step.
    return wrote(step(upsert_), "write", key);
}

bool SqlitePreferenceStore::setInt(std::string_view key, std::int32_t value) { return write(key, Type::Int, value); }

bool SqlitePreferenceStore::setFloat(std::string_view key, float value) {
    // Every float is exact as a double, so it reads back bit for bit.
    return write(key, Type::Float, static_cast<double>(value));
}

bool SqlitePreferenceStore::setString(std::string_view key, std::string_view value) {
    return write(key, Type::Text, value);
}

bool SqlitePreferenceStore::deleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    StatementUse use{delete_};
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return wrote(step(delete_), "delete", key);
}

// Turns a write's result code into success or failure and logs only the first of a run of
// failures. A write that succeeds outside a transaction ends the run, so the next failure is
// reported again.
bool SqlitePreferenceStore::wrote(int rc, std::string_view what, std::string_view key) {
    if (rc == SQLITE_DONE || rc == SQLITE_OK) {
        // Inside a transaction a good step may still be rolled back, so it does not end a run of
        // failures; the COMMIT does, as it is reported at depth 0.
        if (transactionDepth_ == 0) writesFailing_ = false;
        return true;
    }
    // Marks the whole transaction as failed, even if the body ignores the false it gets from the
    // setter.
    if (transactionDepth_ > 0) transactionFailed_ = true;
    if (writesFailing_) return false;  // said once already; quiet until a write succeeds
    writesFailing_ = true;
    const int primary = rc & 0xff;
    const char* reason = primary == SQLITE_FULL                                  ? "the disk is full"
                         : primary == SQLITE_READONLY || primary == SQLITE_PERM ? "the file cannot be written"
                         : isBusy(rc)                                            ? "another program holds the store"
                                                                                 : "the store cannot be written";
    std::string line = "Progress cannot be saved: " + std::string(reason) + " (" + file_.string() + ": cannot " +
                       std::string(what);
    // BEGIN and COMMIT concern no single key and pass an empty one.
    if (!key.empty()) line += " key '" + std::string(key) + "'";
    line += ", " + std::string(sqlite3_errmsg(db_)) + "). The game goes on; later changes are tried again.";
    log::error(line);
    return false;
}

bool SqlitePreferenceStore::transaction(const std::function<bool()>& body) {
    std::lock_guard lock(mutex_);
    // A nested call joins the open transaction and has no rollback of its own, so a failing inner
    // body makes the outermost call undo everything.
    if (transactionDepth_ > 0) {
        const bool ok = body();
        if (!ok) transactionFailed_ = true;
        return ok;
    }
    // IMMEDIATE takes the write lock now, so no other process writes between the body's reads and
    // its writes (a deferred transaction would fail at its first write instead).
    // Only a stored change clears a run of failures, so a successful BEGIN is not noted.
    if (const int rc = run("BEGIN IMMEDIATE"); rc != SQLITE_OK) return wrote(rc, "begin a change", {});
    transactionDepth_ = 1;
    transactionFailed_ = false;
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        // The depth goes back to 0 before the exception leaves, or the next transaction would take
        // itself for a nested one and not commit.
        transactionDepth_ = 0;
        run("ROLLBACK");
        throw;
    }
    // Lowered before the COMMIT, so that wrote() counts its success as a stored change.
    transactionDepth_ = 0;
    if (ok && !transactionFailed_) {
        if (wrote(run("COMMIT"), "save a change", {})) return true;
    }
    // Autocommit is off while a transaction is open. SQLite ends one by itself after some errors,
    // such as a full disk, and a ROLLBACK would then only fail.
    if (sqlite3_get_autocommit(db_) == 0) run("ROLLBACK");
    return false;
}

// Unlike getInt(), this separates a failed read, which gives false, from a missing key or another
// type, which give true with 0. addInt() and raiseInt() rely on that to avoid writing over a value
// they could not read.
bool SqlitePreferenceStore::readInt(std::string_view key, std::int32_t& out) {
    std::lock_guard lock(mutex_);
    StatementUse use{select_};
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int rc = step(select_);
    out = 0;
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) {
        log::error("Preference store " + file_.string() + ": cannot read key '" + std::string(key) + "' (" +
                   sqlite3_errmsg(db_) + ")");
        return false;
    }
    if (static_cast<Type>(sqlite3_column_int(select_, 0)) == Type::Int)
        out = static_cast<std::int32_t>(sqlite3_column_int64(select_, 1));
    return true;
}

// ---- process-wide store ----

PreferenceStore& preferences() {
    return ServiceSlot<PreferenceStore>::get([]() -> std::unique_ptr<PreferenceStore> {
        log::warning("No preference store installed; values are kept in memory only");
        return std::make_unique<InMemoryPreferenceStore>();
    });
}

std::unique_ptr<PreferenceStore> installPreferences(std::unique_ptr<PreferenceStore> store) {
    return ServiceSlot<PreferenceStore>::install(std::move(store));
}

void openDefaultPreferences() {
    // The store handed back by installPreferences() is dropped here, so a reference taken earlier
    // from preferences() should not be used after this call.
    installPreferences(std::make_unique<SqlitePreferenceStore>(writableDir() / "prefs.db"));
}

// The raw pointer is taken in the initializer, before the body moves the store away and leaves the
// parameter null.
ScopedPreferences::ScopedPreferences(std::unique_ptr<PreferenceStore> store) : current_(store.get()) {
    previous_ = installPreferences(std::move(store));
}

// Puts the earlier store back, so overlapping scopes must end in the reverse order of their
// creation.
ScopedPreferences::~ScopedPreferences() { installPreferences(std::move(previous_)); }

// Copies the whole log into the main file and cuts the log to zero length. It refuses inside a
// transaction, whose changes are not committed yet, and gives false when another connection keeps
// the checkpoint from finishing.
bool SqlitePreferenceStore::flush() {
    std::lock_guard lock(mutex_);
    if (!db_ || transactionDepth_ > 0) return false;
    return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace sb
