// Sections: SQLite helpers | opening and checking the file | moving a damaged file aside |
// reading | writing.
//
// File layout: one table
//   prefs(key TEXT PRIMARY KEY, kind TEXT, value)   kind: 'int' | 'float' | 'string'
// The value column has no declared type, so SQLite keeps each value's own storage class and a
// person with the sqlite3 shell sees plain numbers and text. A float is stored as the double of
// its 32-bit value, which converts back exactly; NaN, which SQLite stores as NULL, reads back as
// NaN.
//
// Journal: WAL with synchronous=FULL. Writes run on the main thread and the end of a match writes
// about ten keys in a row, each its own commit. In WAL a commit is one append to the -wal file and
// one fsync (about 0.1 ms here); the rollback journal creates, syncs and deletes a journal file per
// commit (about 0.35 ms). Both have the write on disk before Set* returns. The -wal file is folded
// back into the database when the last connection closes, so a store closed normally is one file.
#include "platform/prefs/PrefStore.h"

#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "platform/core/Log.h"

namespace swerve {
namespace {

// ---- SQLite helpers ------------------------------------------------------------------------

constexpr const char* CREATE_TABLE =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID";
#ifdef __EMSCRIPTEN__
// In the browser the data folder is copied to IndexedDB file by file after each commit. A
// committed WAL store is two files that must travel together (the database and its -wal); a
// committed store with the rollback journal is the database file alone, whole after every commit.
constexpr const char* JOURNAL_MODE = "PRAGMA journal_mode=DELETE";
#else
constexpr const char* JOURNAL_MODE = "PRAGMA journal_mode=WAL";
#endif
constexpr const char* KIND_INT = "int";
constexpr const char* KIND_FLOAT = "float";
constexpr const char* KIND_STRING = "string";

// Siblings that belong to the database file and must travel with it.
constexpr const char* SIBLING_SUFFIXES[] = {"-wal", "-shm", "-journal"};

bool IsDamageCode(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string Describe(sqlite3* db, int rc) {
    std::string text = sqlite3_errstr(rc);
    if (db != nullptr) {
        const char* message = sqlite3_errmsg(db);
        if (message != nullptr && text != message) text += std::string(": ") + message;
    }
    return text;
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    int bytes = sqlite3_column_bytes(stmt, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

// Binds text that may be empty: a null pointer would bind SQL NULL instead of "".
int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

// ---- moving a damaged file aside -----------------------------------------------------------

std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // Basic ISO 8601 form: no colons, which some file systems (FAT on phones) refuse.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path result = file;
    result += std::string(suffix);
    return result;
}

// Renames the file and its siblings; returns the new name of the file, or nullopt (logged) when
// the file could not be moved, in which case the caller must not create a new file in its place.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path target = WithSuffix(file, ".damaged-" + UtcStamp());
    // Two damaged files within one second (a tool reopening in a loop) must not overwrite each
    // other.
    for (int n = 2; std::filesystem::exists(target, error) || std::filesystem::is_symlink(target, error); ++n) {
        target = WithSuffix(file, ".damaged-" + UtcStamp() + "-" + std::to_string(n));
    }
    std::filesystem::rename(file, target, error);
    if (error) {
        Log::Line(LogLevel::Error, "preference store \"", file.string(), "\" is damaged and cannot be moved to \"",
                  target.string(), "\": ", error.message(), "; keeping preferences in memory for this run");
        return std::nullopt;
    }
    for (const char* suffix : SIBLING_SUFFIXES) {
        std::filesystem::path sibling = WithSuffix(file, suffix);
        if (!std::filesystem::exists(sibling, error)) continue;
        std::filesystem::rename(sibling, WithSuffix(target, suffix), error);
        if (error) {
            // A stale -wal or -journal beside a new file would be replayed into it.
            Log::Line(LogLevel::Error, "cannot move \"", sibling.string(), "\" beside \"", target.string(),
                      "\": ", error.message(), "; keeping preferences in memory for this run");
            return std::nullopt;
        }
    }
    return target;
}

}  // namespace

// ---- opening and checking the file ---------------------------------------------------------

void PrefStore::DbCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void PrefStore::StmtFinalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

PrefStore::OpenOutcome PrefStore::OpenOutcome::Damaged(std::string reason) {
    return {Kind::Damaged, std::move(reason)};
}

PrefStore::OpenOutcome PrefStore::OpenOutcome::FromCode(sqlite3* db, int rc, const char* during) {
    return {IsDamageCode(rc) ? Kind::Damaged : Kind::Failed, std::string(during) + ": " + Describe(db, rc)};
}

PrefStore::PrefStore(PrefStore&&) noexcept = default;
PrefStore& PrefStore::operator=(PrefStore&&) noexcept = default;
PrefStore::~PrefStore() = default;

PrefStore PrefStore::InMemory() { return PrefStore(); }

PrefStore PrefStore::Open(const std::filesystem::path& dataDir) { return Open(dataDir, Settings()); }

PrefStore PrefStore::Open(const std::filesystem::path& dataDir, const Settings& settings) {
    PrefStore store;
    store.file_ = dataDir / FILE_NAME;
    store.settings_ = settings;
    // A second attempt follows moving a damaged file aside; it starts from no file at all.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (store.OpenFile()) return store;
        if (store.file_.empty()) break;
    }
    store.values_.clear();
    store.file_.clear();
    return store;
}

// Returns true when the store is ready on its file, writable or not yet. On false, file_ is
// cleared when the store must stay in memory, and kept when the damaged file was moved aside and a
// fresh one may be tried.
bool PrefStore::OpenFile() {
    OpenOutcome outcome;
    std::error_code error;
    if (std::filesystem::exists(file_, error)) {
        // Judge an existing file through a read-only connection first: a read-write connection
        // that gives up on a damaged file deletes its -wal on closing and may checkpoint into it,
        // and a damaged file must be set aside exactly as it was found. Other failures here (a
        // hot rollback journal that only a writer can undo) are left to the read-write open.
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READONLY, settings_.vfs);
        Db inspector(raw);
        outcome = rc == SQLITE_OK ? Inspect(raw, false) : OpenOutcome::FromCode(raw, rc, "open");
        if (outcome.kind == OpenOutcome::Kind::Failed &&
            outcome.reason.find("unsupported file format") != std::string::npos)
            outcome.kind = OpenOutcome::Kind::Newer;
        if (outcome.kind == OpenOutcome::Kind::Damaged &&
            outcome.reason.find("malformed database schema") != std::string::npos) {
            // A schema this SQLite cannot parse is, as often as not, a newer one's: damage only
            // when the table cannot be read even so.
            outcome.kind = OpenOutcome::Kind::Newer;
        }
        if (outcome.kind == OpenOutcome::Kind::Failed) outcome = {};
    }
    if (outcome.kind == OpenOutcome::Kind::Ok) outcome = OpenForWriting(&values_);

    if (outcome.kind == OpenOutcome::Kind::Ok) return true;
    CloseConnection();
    values_.clear();
    if (outcome.kind == OpenOutcome::Kind::Newer) {
        const std::string readError = LoadNewer();
        if (readError.empty() || outcome.reason.find("unsupported file format") != std::string::npos) {
            newer_ = true;
            Log::Line(LogLevel::Error, "preference store \"", file_.string(),
                      "\" was written by a newer build of the game (", outcome.reason,
                      readError.empty() ? "" : "; it cannot be read: " + readError,
                      "); it is left exactly as it is, and this run keeps its progress in memory only");
            saveProblem_ = "Progress cannot be saved (the saved game comes from a newer version)";
            noticePending_ = true;
            return true;
        }
        outcome = OpenOutcome::Damaged(outcome.reason + "; reading it failed too: " + readError);
    }
    if (outcome.kind == OpenOutcome::Kind::Failed) {
        if (std::filesystem::is_directory(file_, error)) {
            Log::Line(LogLevel::Error, "preference store \"", file_.string(), "\" cannot be opened (", outcome.reason,
                      "); keeping preferences in memory for this run");
            file_.clear();
            return false;
        }
        // A read-only folder or a full disk must not cost the player the progress that can still
        // be read; writes wait in memory until the file takes them.
        std::string readError = LoadReadOnly();
        NoteFailure("the store", outcome.reason + (readError.empty() ? "" : "; reading it failed too: " + readError));
        return true;
    }
    std::optional<std::filesystem::path> movedTo = MoveAside(file_);
    if (!movedTo) {
        file_.clear();
        return false;
    }
    Log::Line(LogLevel::Warning, "preference store \"", file_.string(), "\" is damaged (", outcome.reason,
              "); moved it to \"", movedTo->string(), "\" and starting with default values");
    return false;
}

std::string PrefStore::LoadNewer() {
    // writable_schema lets a connection past schema entries it cannot parse; it only reads here.
    const std::string uri = "file:" + file_.string() + "?mode=ro";
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, settings_.vfs);
    Db reader(raw);
    if (rc != SQLITE_OK) return Describe(raw, rc);
    if ((rc = sqlite3_exec(raw, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return Describe(raw, rc);
    Values read;
    OpenOutcome outcome = LoadValues(raw, read);
    if (outcome.kind != OpenOutcome::Kind::Ok) return outcome.reason;
    values_ = std::move(read);
    return {};
}

std::string PrefStore::LoadReadOnly() {
    std::error_code error;
    if (!std::filesystem::exists(file_, error)) return {};
    std::string failure;
    // A WAL file in a folder that cannot be written has no -shm to share; immutable reads the
    // database as it is, without the index (a -wal left by a crash is then not seen).
    const std::string uri = "file:" + file_.string();
    for (const char* suffix : {"", "?immutable=1"}) {
        std::string name = uri + suffix;
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, settings_.vfs);
        Db reader(raw);
        Values read;
        OpenOutcome outcome = rc == SQLITE_OK ? Inspect(raw, false) : OpenOutcome::FromCode(raw, rc, "open");
        if (outcome.kind == OpenOutcome::Kind::Ok) outcome = LoadValues(raw, read);
        if (outcome.kind == OpenOutcome::Kind::Ok) {
            values_ = std::move(read);
            return {};
        }
        failure = outcome.reason;
    }
    return failure;
}
// Checks that the database is sound and holds our table and nothing that is not ours. With
// createIfEmpty, an empty database (a new file) gets the table.
PrefStore::OpenOutcome PrefStore::Inspect(sqlite3* db, bool createIfEmpty) {
    int rc = SQLITE_OK;
    {
        // quick_check is the first statement that reads the file, so it is also where a file of
        // garbage shows itself (SQLITE_NOTADB).
        Stmt check = Prepare(db, "PRAGMA quick_check(1)", rc);
        if (rc != SQLITE_OK) return OpenOutcome::FromCode(db, rc, "quick_check");
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return OpenOutcome::FromCode(db, rc, "quick_check");
        std::string verdict = ColumnText(check.get(), 0);
        if (verdict != "ok") return OpenOutcome::Damaged("quick_check: " + verdict);
    }
    Stmt columns = Prepare(
        db, "SELECT name, pk, \"notnull\", dflt_value IS NOT NULL FROM pragma_table_info('prefs') ORDER BY cid", rc);
    if (rc != SQLITE_OK) return OpenOutcome::FromCode(db, rc, "schema");
    std::string shape;
    std::set<std::string> ours;
    bool keyIsTheKey = false, otherKeys = false, othersNeedValues = false;
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        const std::string name = ColumnText(columns.get(), 0);
        const int pk = sqlite3_column_int(columns.get(), 1);
        shape += name + ":" + std::to_string(pk) + " ";
        if (name == "key" || name == "kind" || name == "value") {
            ours.insert(name);
            if (name == "key") keyIsTheKey = pk == 1;
            continue;
        }
        if (pk != 0) otherKeys = true;
        // A column a newer build added that a row cannot go without: our rows would be refused.
        if (sqlite3_column_int(columns.get(), 2) != 0 && sqlite3_column_int(columns.get(), 3) == 0)
            othersNeedValues = true;
    }
    if (rc != SQLITE_DONE) return OpenOutcome::FromCode(db, rc, "schema");
    if (!shape.empty()) {
        if (ours.size() != 3) {
            return OpenOutcome::Damaged("table \"prefs\" has the columns " + shape + "instead of key, kind, value");
        }
        // More columns than ours: a newer build's table. Written as it stands when our rows fit
        // it (its own columns keep their values), read only otherwise.
        if (!keyIsTheKey || otherKeys || othersNeedValues) {
            return {OpenOutcome::Kind::Newer, "table \"prefs\" has the columns " + shape + "of a newer build"};
        }
        return {};
    }
    // A database of something else is not ours to add a table to.
    Stmt objects = Prepare(db, "SELECT count(*) FROM sqlite_master", rc);
    if (rc != SQLITE_OK || (rc = sqlite3_step(objects.get())) != SQLITE_ROW)
        return OpenOutcome::FromCode(db, rc, "schema");
    if (sqlite3_column_int(objects.get(), 0) != 0) return OpenOutcome::Damaged("the database holds no table \"prefs\"");
    if (!createIfEmpty) return {};
    if ((rc = sqlite3_exec(db, CREATE_TABLE, nullptr, nullptr, nullptr)) != SQLITE_OK) {
        return OpenOutcome::FromCode(db, rc, "create table");
    }
    return {};
}

PrefStore::OpenOutcome PrefStore::OpenForWriting(Values* into) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, settings_.vfs);
    db_.reset(raw);  // sqlite3_open_v2 hands out a connection even on failure; it must be closed
    if (rc != SQLITE_OK) return OpenOutcome::FromCode(raw, rc, "open");
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, settings_.busyTimeoutMs);
    // SQLite falls back to reading a file it may not write; such a connection would fail every
    // write, so it is no writer.
    if (sqlite3_db_readonly(raw, "main") == 1) return {OpenOutcome::Kind::Failed, "the file is read-only"};
    {
        Stmt journal = Prepare(raw, JOURNAL_MODE, rc);
        if (rc == SQLITE_OK) rc = sqlite3_step(journal.get());
        if (IsDamageCode(rc)) return OpenOutcome::FromCode(raw, rc, "journal mode");
        if (rc != SQLITE_ROW) return OpenOutcome::FromCode(raw, rc, "journal mode");
    }
    if ((rc = sqlite3_exec(raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) != SQLITE_OK) {
        return OpenOutcome::FromCode(raw, rc, "synchronous");
    }
    // The store is a few pages; left to SQLite's defaults its -wal grows to 4 MB before it is
    // folded back, and keeps that size. On a nearly full disk that journal alone is what stops
    // the saves: fold it back every 16 pages and cut it to 64 KB when it is.
    sqlite3_exec(raw, "PRAGMA wal_autocheckpoint=16; PRAGMA journal_size_limit=65536", nullptr, nullptr, nullptr);
    if (OpenOutcome outcome = Inspect(raw, true); outcome.kind != OpenOutcome::Kind::Ok) return outcome;
    if (into) {
        Values read;
        if (OpenOutcome outcome = LoadValues(raw, read); outcome.kind != OpenOutcome::Kind::Ok) return outcome;
        *into = std::move(read);
    }
    // An upsert, not a replace: a newer build's own columns of the row keep their values.
    upsert_ = Prepare(raw,
                      "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                      "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                      rc);
    if (rc != SQLITE_OK) return OpenOutcome::FromCode(raw, rc, "prepare");
    erase_ = Prepare(raw, "DELETE FROM prefs WHERE key = ?1", rc);
    if (rc != SQLITE_OK) return OpenOutcome::FromCode(raw, rc, "prepare");
    return {};
}

PrefStore::OpenOutcome PrefStore::LoadValues(sqlite3* db, Values& into) const {
    int rc = SQLITE_OK;
    Stmt load = Prepare(db, "SELECT key, kind, value FROM prefs", rc);
    if (rc != SQLITE_OK) return OpenOutcome::FromCode(db, rc, "load");
    while ((rc = sqlite3_step(load.get())) == SQLITE_ROW) {
        std::string key = ColumnText(load.get(), 0);
        std::string kind = ColumnText(load.get(), 1);
        int type = sqlite3_column_type(load.get(), 2);
        std::optional<Value> value;
        if (kind == KIND_INT && type == SQLITE_INTEGER) {
            sqlite3_int64 number = sqlite3_column_int64(load.get(), 2);
            if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
                value = static_cast<int>(number);
            }
        } else if (kind == KIND_FLOAT && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            value = static_cast<float>(sqlite3_column_double(load.get(), 2));
        } else if (kind == KIND_FLOAT && type == SQLITE_NULL) {
            value = std::numeric_limits<float>::quiet_NaN();
        } else if (kind == KIND_STRING && (type == SQLITE_TEXT || type == SQLITE_BLOB)) {
            const void* bytes = sqlite3_column_blob(load.get(), 2);
            int size = sqlite3_column_bytes(load.get(), 2);
            value =
                bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
        }
        if (value) {
            into.insert_or_assign(std::move(key), std::move(*value));
        } else {
            // A row written by hand or by a tool; the key reads its default until the game writes
            // it again.
            Log::Line(LogLevel::Warning, "preference store \"", file_.string(), "\": ignoring key \"", key,
                      "\" of kind \"", kind, "\" with a value it cannot hold");
        }
    }
    if (rc != SQLITE_DONE) return OpenOutcome::FromCode(db, rc, "load");
    return {};
}

PrefStore::Stmt PrefStore::Prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* prepared = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    return Stmt(prepared);
}

// ---- reading -------------------------------------------------------------------------------

int PrefStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : defaultValue;
}

float PrefStore::GetFloat(std::string_view key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const float* value = std::get_if<float>(&it->second);
    return value ? *value : defaultValue;
}

std::string PrefStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (const std::string* value = std::get_if<std::string>(&it->second)) return *value;
    }
    return std::string(defaultValue);
}

bool PrefStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// ---- writing -------------------------------------------------------------------------------

bool PrefStore::SetInt(std::string_view key, int value) { return Set(key, value); }
bool PrefStore::SetFloat(std::string_view key, float value) { return Set(key, value); }
bool PrefStore::SetString(std::string_view key, std::string_view value) { return Set(key, std::string(value)); }

bool PrefStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    if (!IsPersistent()) return true;
    unsaved_.insert(std::string(key));
    return batchDepth_ > 0 || SaveUnsaved();
}

bool PrefStore::Set(std::string_view key, Value value) {
    auto [it, inserted] = values_.insert_or_assign(std::string(key), std::move(value));
    (void)inserted;
    if (!IsPersistent()) return true;
    unsaved_.insert(it->first);
    return batchDepth_ > 0 || SaveUnsaved();
}

int PrefStore::WriteRow(const std::string& key, const Value* value) {
    sqlite3_stmt* stmt = value ? upsert_.get() : erase_.get();
    BindText(stmt, 1, key);
    if (value) {
        if (const int* number = std::get_if<int>(value)) {
            sqlite3_bind_text(stmt, 2, KIND_INT, -1, SQLITE_STATIC);
            sqlite3_bind_int(stmt, 3, *number);
        } else if (const float* real = std::get_if<float>(value)) {
            sqlite3_bind_text(stmt, 2, KIND_FLOAT, -1, SQLITE_STATIC);
            sqlite3_bind_double(stmt, 3, static_cast<double>(*real));
        } else {
            sqlite3_bind_text(stmt, 2, KIND_STRING, -1, SQLITE_STATIC);
            BindText(stmt, 3, std::get<std::string>(*value));
        }
    }
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
}

bool PrefStore::SaveUnsaved() {
    if (unsaved_.empty()) return true;
    // Without a writer (the file could not be written when it was opened) only Flush() tries to
    // open one again: that costs a file check, too much for every write.
    if (!db_) return false;
    sqlite3* db = db_.get();
    const bool single = unsaved_.size() == 1;
    int rc = single ? SQLITE_OK : sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::string failedKey;
    if (rc == SQLITE_OK) {
        for (const std::string& key : unsaved_) {
            auto it = values_.find(key);
            rc = WriteRow(key, it == values_.end() ? nullptr : &it->second);
            if (rc != SQLITE_DONE) {
                failedKey = key;
                break;
            }
        }
        if (rc == SQLITE_DONE && !single) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) {
        unsaved_.clear();
        NoteSaved();
        return true;
    }
    const std::string reason = Describe(db, rc);
    // An autocommit statement that fails rolls itself back, except after some I/O errors; make
    // sure no half transaction holds the lock into the next write.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    NoteFailure(failedKey.empty() ? "the pending preferences" : "preference \"" + failedKey + "\"", reason);
    return false;
}

void PrefStore::CloseConnection() {
    upsert_.reset();
    erase_.reset();
    db_.reset();
}

void PrefStore::NoteFailure(const std::string& what, const std::string& reason) {
    if (!saveProblem_.empty()) return;
    saveProblem_ = "Progress cannot be saved (" + reason + ")";
    noticePending_ = true;
    Log::Line(LogLevel::Error, what, " not saved to \"", file_.string(), "\" (", reason,
              "): progress cannot be saved; it is kept for this run and saved as soon as the file can be written");
}

void PrefStore::NoteSaved() {
    if (saveProblem_.empty()) return;
    saveProblem_.clear();
    noticePending_ = false;
    Log::Line(LogLevel::Info, "preference store \"", file_.string(), "\": pending progress saved");
}

bool PrefStore::TakeSaveProblemNotice() {
    const bool take = noticePending_;
    noticePending_ = false;
    return take;
}

bool PrefStore::Flush() {
    if (!IsPersistent()) return true;
    if (newer_) return unsaved_.empty();
    if (!db_) {
        if (OpenForWriting(nullptr).kind != OpenOutcome::Kind::Ok) {
            CloseConnection();
            return unsaved_.empty();
        }
        Log::Line(LogLevel::Info, "preference store \"", file_.string(), "\" can be written again");
        if (unsaved_.empty()) NoteSaved();
    }
    return SaveUnsaved();
}

// ---- batches -------------------------------------------------------------------------------

PrefStore::Batch::Batch(PrefStore& store) : store_(store) { ++store_.batchDepth_; }

PrefStore::Batch::~Batch() { Commit(); }

bool PrefStore::Batch::Commit() {
    if (!open_) return !store_.HasUnsaved();
    open_ = false;
    if (--store_.batchDepth_ > 0) return true;
    return store_.SaveUnsaved();
}

}  // namespace swerve
