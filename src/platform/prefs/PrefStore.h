// PrefStore: the game's preference store, integers, floats and strings by key, kept in the SQLite
// file prefs.sqlite of the data folder (see DataDir).
//
// Sections: reading | writing | lifetime.
//
// Reads never touch the disk: every value is loaded into memory when the store opens, because the
// game reads some keys every frame. Every write is its own committed transaction before Set*
// returns (WAL journal, synchronous=FULL), so killing the process loses at most the write in
// flight, never a value written earlier. Writes that belong together (one match's bookkeeping) go
// through a Batch: one transaction, all of them or none.
//
// Failures never stop the game:
// - a store whose file can be read but not written (read-only folder or file, full disk at start,
//   file locked) keeps every value it read; writes stay in memory;
// - a write that cannot be committed (disk full, file locked, read-only folder) keeps its value in
//   memory for this run;
//   in both cases the first failure is logged once (SaveProblem() gives its text for the screen),
//   not every write after it; each later write, and Flush(), retries everything pending in one
//   transaction, so progress reaches the file as soon as the disk allows; the owner calls Flush()
//   from time to time and at quit;
// - a store of a newer build (more columns in the table, a schema or file format this SQLite does
//   not know) is never called damaged: one whose table can be written as it stands is used as
//   usual; any other is read when it can be and left untouched, with a clear message, while the
//   run keeps its writes in memory;
// - a file that is not a sound preference database is renamed to
//   prefs.sqlite.damaged-<UTC time> (with its -wal/-shm/-journal beside it, so the pair can still
//   be opened for recovery), a warning names both paths, and the store starts empty: every key
//   reads its default. A damaged file is never deleted.
// - a file that cannot be opened at all (permissions, I/O) leaves the store in memory only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace swerve {

class PrefStore {
public:
    static constexpr const char* FILE_NAME = "prefs.sqlite";

    struct Settings {
        // How long a write waits for another process that holds the file's write lock (a second
        // copy of the game on the same data folder) before it counts as failed. Writes run on the
        // main thread, so this is a frame hitch at worst; raise it only for tools.
        int busyTimeoutMs = 200;
        // The SQLite VFS to open the file through; null for the default. Tests register one that
        // fails like a full disk.
        const char* vfs = nullptr;
    };

    // Set* calls made while a Batch lives are held in memory and committed together by Commit()
    // (or when the batch ends): a kill or a failing disk leaves the file with all of them or none.
    class Batch {
    public:
        explicit Batch(PrefStore& store);
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch();
        // Returns true when every pending value is in the file; false keeps them pending.
        bool Commit();

    private:
        PrefStore& store_;
        bool open_ = true;
    };

    // Opens <dataDir>/prefs.sqlite, creating it when missing. Never throws for a bad file.
    static PrefStore Open(const std::filesystem::path& dataDir);
    static PrefStore Open(const std::filesystem::path& dataDir, const Settings& settings);
    // A store without a file, for tests of code that reads and writes preferences.
    static PrefStore InMemory();

    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;
    PrefStore(PrefStore&&) noexcept;
    PrefStore& operator=(PrefStore&&) noexcept;
    ~PrefStore();

    // ---- reading: the stored value, or defaultValue when the key is missing or holds another type
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    bool HasKey(std::string_view key) const;

    // ---- writing: a value of another type under the same key replaces it. Returns false when the
    // value could not be committed to the file (it is still in memory and retried by the next write
    // and by Flush()); the game may ignore the result. Inside a Batch, returns true (pending).
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);
    // The game never deletes a key; tools and tests may.
    bool DeleteKey(std::string_view key);

    // ---- lifetime
    // Writes are committed as they happen, so this only retries the ones that failed, reopening
    // the file for writing when it could not be written so far. Returns true when everything held
    // in memory is also in the file (always true in memory-only mode).
    bool Flush();
    // Values set but not yet in the file.
    bool HasUnsaved() const { return !unsaved_.empty(); }
    // Why progress cannot be saved right now, for the player; empty while saving works.
    const std::string& SaveProblem() const { return saveProblem_; }
    // True once for each stretch of failures: the caller shows SaveProblem() on screen then.
    bool TakeSaveProblemNotice();
    // False in memory-only mode, requested or after the file could not be opened at all. A store
    // that reads its file but cannot write it yet stays persistent: it writes when it can.
    bool IsPersistent() const { return !file_.empty(); }
    // The file in use; empty in memory-only mode.
    const std::filesystem::path& FilePath() const { return file_; }

private:
    // What opening found. Damaged files are moved aside; files that merely cannot be used now
    // (locked, unreadable, I/O error) are left alone, since they may be fine on the next run.
    struct OpenOutcome {
        // Newer: a store from a newer build that this one can read at most, never write (a schema
        // this SQLite cannot parse, a newer file format, a table shaped for other writes).
        enum class Kind { Ok, Damaged, Failed, Newer } kind = Kind::Ok;
        std::string reason;
        static OpenOutcome Damaged(std::string reason);
        // SQLITE_NOTADB and SQLITE_CORRUPT mean damage; every other code a failure.
        static OpenOutcome FromCode(sqlite3* db, int rc, const char* during);
    };
    using Value = std::variant<int, float, std::string>;
    struct DbCloser {
        void operator()(sqlite3* db) const;
    };
    struct StmtFinalizer {
        void operator()(sqlite3_stmt* stmt) const;
    };
    using Db = std::unique_ptr<sqlite3, DbCloser>;
    using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

    using Values = std::map<std::string, Value, std::less<>>;

    PrefStore() = default;
    bool OpenFile();
    // into: where the file's values go; null on a reopen, where memory already holds them.
    OpenOutcome OpenForWriting(Values* into);
    // The values of a file that cannot be opened for writing; returns an error text or "".
    std::string LoadReadOnly();
    OpenOutcome LoadValues(sqlite3* db, Values& into) const;
    static OpenOutcome Inspect(sqlite3* db, bool createIfEmpty);
    // Reads a store of a newer build without writing a byte of it; returns an error text or "".
    std::string LoadNewer();
    static Stmt Prepare(sqlite3* db, const char* sql, int& rc);
    bool Set(std::string_view key, Value value);
    // Commits every unsaved key in one transaction.
    bool SaveUnsaved();
    int WriteRow(const std::string& key, const Value* value);  // nullptr: delete the row
    void CloseConnection();
    void NoteFailure(const std::string& what, const std::string& reason);
    void NoteSaved();

    // Declared before the statements so that they are finalized before the connection closes.
    Db db_;
    Stmt upsert_;
    Stmt erase_;
    std::filesystem::path file_;
    // std::less<> so that per-frame reads look up a string_view without building a string.
    Values values_;
    std::set<std::string, std::less<>> unsaved_;
    Settings settings_;
    int batchDepth_ = 0;
    std::string saveProblem_;
    bool noticePending_ = false;
    bool newer_ = false;  // a newer build's store: never opened for writing
};

}  // namespace swerve
