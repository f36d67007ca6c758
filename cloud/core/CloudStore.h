// CloudStore: where the service keeps accounts, the data tree, events, scores and house ads. It
// knows nothing of the rules (who may read what, which values are sane): CloudService does. One
// implementation runs over either database engine (SqlConnection): SQLite, the embedded default,
// or PostgreSQL for several service processes on one database. Both use the same statements.
//
// Sections: opening | accounts | data tree | events | leaderboards | house ads | checks.
//
// Every call is safe from any thread. On PostgreSQL, calls take a connection from a bounded pool
// (far below the server's max_connections: a thousand players share a few connections) and wait
// for one at most poolWait, then fail. On an SQLite file, reads run on a pool of read connections
// (WAL readers see the last commit and never wait for the writer) and every change goes to the
// one writer, which commits whatever changes have queued up meanwhile as one transaction with one
// sync: a caller gets its answer only after the sync of its group, so an acknowledged change
// survives a killed process and a power cut alike. The sync runs on a thread of its own behind
// the commits, so the writer is not held by it. Database failures throw SqlError; the caller
// answers 503. Times are milliseconds since the Unix epoch, passed in so tests can run on a
// virtual clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/core/SqlConnection.h"

namespace swerve::cloud {

struct StoredRecord {
    std::string body;  // JSON text
    int64_t revision = 0;
    int64_t updated = 0;  // when it was last written
};

struct TokenRow {
    std::string uid;
    std::string kind;  // "access" or "refresh"
    int64_t expires = 0;
};

struct StoredParam {
    std::string name;
    std::string type;  // "long", "double" or "string"
    std::optional<int64_t> longValue;
    std::optional<double> doubleValue;
    std::optional<std::string> stringValue;
};

struct StoredEvent {
    std::string name;
    std::string time;
    std::vector<StoredParam> params;
};

struct BoardEntry {
    std::string uid;
    std::string name;
    std::string flag;
    int64_t value = 0;
};

struct HouseAd {
    std::string unit;
    std::string text;
    std::string picture;  // address of the picture, may be empty
    std::string link;     // where a press leads, may be empty
    // The text in other languages: a JSON object from the text table's language codes ("kor",
    // "ger", ...) to texts; a game shows the one of its language, else `text`.
    std::string texts = "{}";
};

class CloudStore {
public:
    using ConnectionFactory = std::function<std::unique_ptr<ISqlConnection>()>;

    // ---- opening: creates the tables when missing. Throws SqlError.
    // "sqlite:<file>" or a bare file name; "postgresql://..." / "postgres://..." or
    // "postgres:<libpq connection string>". See the README for an operator's own PostgreSQL.
    // poolSize: the most connections (PostgreSQL) or read connections (SQLite) open at once. An
    // SQLite file opened with a pool of 1 (the game's own service) or ":memory:" keeps one
    // connection for everything, without the writer's thread.
    static std::unique_ptr<CloudStore> Open(const std::string& dsn, int poolSize = 8);
    // An SQLite file alone (what Open does with "sqlite:<file>"), for a program without PostgreSQL.
    static std::unique_ptr<CloudStore> OpenSqlite(const std::string& file, int poolSize = 8);
    // groupCommit: writes go through one writer connection (the factory's first) that batches
    // them; reads use the others. syncedLog: the write-ahead log of that writer, which then
    // commits without syncing (synchronous=NORMAL): a thread of the store syncs the log behind
    // the commits, and a change counts as on disk once a sync begun after its commit is done.
    CloudStore(ConnectionFactory factory, int poolSize, bool groupCommit = false, const std::string& syncedLog = {});
    // ---- answering later. A caller that can hold its answer without holding its thread (the HTTP
    // front) opens a DeferDurability around a request: the SQLite writer's changes then return
    // once they have run in their group, and Taken() names the groups they went into. The caller
    // must not tell anyone of them before WhenDurable says the groups are on disk: done(true)
    // then, done(false) when a group's commit failed (nothing of it is on disk; answer 503).
    // Without a writer (PostgreSQL, the game's own service) every change is durable when it
    // returns, Taken() is empty and WhenDurable calls done(true) at once.
    struct Ticket {
        uint64_t first = 0, last = 0;
    };
    class DeferDurability {
    public:
        DeferDurability();
        ~DeferDurability();
        DeferDurability(const DeferDurability&) = delete;
        DeferDurability& operator=(const DeferDurability&) = delete;
        Ticket Taken() const;

    private:
        bool outer_;
        uint64_t first_, last_;
    };
    // done runs on the writer's thread, or on the caller's when the groups are already settled.
    void WhenDurable(const Ticket& ticket, std::function<void(bool)> done);

    // How long a call waits for a free connection before it fails with SqlError.
    void SetPoolWait(std::chrono::milliseconds wait) { poolWait_ = wait; }
    ~CloudStore();
    SqlDialect Dialect() const { return dialect_; }

    // ---- accounts
    // The user a device key (hash) belongs to; a new key becomes newUid's. Safe against two
    // processes signing the same new key in at once: both get the same user.
    std::string UserForDevice(const std::string& keyHash, const std::string& newUid, int64_t now);
    // The device key (hash) signs in as uid from now on, whoever it belonged to before.
    void BindDevice(const std::string& keyHash, const std::string& uid, int64_t now);
    void AddCode(const std::string& codeHash, const std::string& uid, int64_t expires);
    // Removes the code and returns its owner when it existed and had not expired by `now`.
    std::optional<std::string> TakeCode(const std::string& codeHash, int64_t now);
    void AddToken(const std::string& tokenHash, const std::string& uid, const std::string& kind, int64_t expires);
    std::optional<TokenRow> FindToken(const std::string& tokenHash);
    // Removes a token of the given kind and returns it (expired or not: the caller checks).
    std::optional<TokenRow> TakeToken(const std::string& tokenHash, const std::string& kind);
    void DropTokensOf(const std::string& uid);
    // Removes up to `batch` expired codes and as many expired tokens, found through their
    // expiry indexes, so the cost of a call stays the same however many have piled up; the
    // number removed.
    size_t PurgeExpired(int64_t now, int64_t batch = 500);
    // When the user's first device signed in; nullopt for a user without one.
    std::optional<int64_t> AccountStart(const std::string& uid);
    // The save's pace clock (CloudService keeps it); nullopt before the first bounded write.
    std::optional<int64_t> SavePace(const std::string& uid);
    void SetSavePace(const std::string& uid, int64_t pace);
    // The record at path, the user's pace clock and account start, read together.
    struct SaveState {
        std::optional<StoredRecord> record;
        std::optional<int64_t> pace;
        std::optional<int64_t> accountStart;
    };
    SaveState ReadSaveState(const std::string& path, const std::string& uid);

    // ---- data tree
    std::optional<StoredRecord> Read(const std::string& path);
    // Replaces the record; with ifRevision, only when the stored revision is that one (0: only
    // when absent). The new revision, or nullopt when the condition failed.
    std::optional<int64_t> Write(const std::string& path, const std::string& body, std::optional<int64_t> ifRevision,
                                 int64_t now);
    enum class RemoveOutcome { Removed, Absent, Stale };
    RemoveOutcome Remove(const std::string& path, std::optional<int64_t> ifRevision);

    // ---- events: one batch in one transaction; false when the batch id was stored before (a
    // client that resends after a lost answer must not double its events).
    bool AddEvents(const std::string& batchId, const std::string& uid, const std::vector<StoredEvent>& events,
                   int64_t now);
    std::vector<StoredEvent> EventsOf(const std::string& uid);

    // ---- leaderboards
    void SetPlayer(const std::string& uid, const std::string& name, const std::string& flag);
    // Keeps the higher of the stored and the posted value; returns the one kept.
    int64_t PostScore(const std::string& board, const std::string& uid, int64_t value, int64_t now);
    // Lowers the player's value on the board to `most` when it is higher.
    void CapScore(const std::string& board, const std::string& uid, int64_t most);
    // The best first, ties to the earlier; zero values are left out.
    std::vector<BoardEntry> Top(const std::string& board, int limit);
    // The player's rank (from 1) and entry on the board; nullopt without a value above zero.
    std::optional<std::pair<int64_t, BoardEntry>> RankOf(const std::string& board, const std::string& uid);

    // ---- house ads
    void ReplaceAds(const std::vector<HouseAd>& ads);
    std::vector<HouseAd> AdsOf(const std::string& unit);

    // ---- checks: "ok", or what the database's own check reports.
    std::string IntegrityCheck();

private:
    class Lease;
    class GroupCommit;
    std::unique_ptr<ISqlConnection> Connect();
    // Runs a change: on the group writer when there is one, else on a pooled connection (inside
    // BEGIN/COMMIT when atomic). Returns what body returns.
    template <typename F>
    auto Change(bool atomic, F&& body);

    ConnectionFactory factory_;
    std::unique_ptr<GroupCommit> writer_;
    std::chrono::milliseconds poolWait_{2000};
    SqlDialect dialect_ = SqlDialect::Sqlite;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<ISqlConnection>> idle_;
    int capacity_ = 0;
    int outstanding_ = 0;
};

}  // namespace swerve::cloud
