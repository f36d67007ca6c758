#include "cloud/core/CloudStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <set>

#include <array>
#include <atomic>
#include <exception>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/core/Log.h"

namespace swerve::cloud {

namespace {

// The schema differs only in how a row id counts up.
std::string Schema(SqlDialect dialect) {
    const std::string id =
        dialect == SqlDialect::Sqlite ? "id INTEGER PRIMARY KEY" : "id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    return "CREATE TABLE IF NOT EXISTS devices(key_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, created BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS codes(code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, expires BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS tokens(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, kind TEXT NOT NULL,"
           " expires BIGINT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS tokens_uid ON tokens(uid);"
           // The purge finds expired rows through these, never by reading the whole table.
           "CREATE INDEX IF NOT EXISTS tokens_expires ON tokens(expires);"
           "CREATE INDEX IF NOT EXISTS codes_expires ON codes(expires);"
           "CREATE INDEX IF NOT EXISTS devices_uid ON devices(uid);"
           // How far the player's recorded matches have used up the time since the account began.
           "CREATE TABLE IF NOT EXISTS save_pace(uid TEXT PRIMARY KEY, pace BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS records(path TEXT PRIMARY KEY, body TEXT NOT NULL, revision BIGINT NOT NULL,"
           " updated BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS event_batches(batch_id TEXT PRIMARY KEY, uid TEXT NOT NULL, received BIGINT NOT "
           "NULL);"
           "CREATE TABLE IF NOT EXISTS events(" +
           id +
           ", batch_id TEXT NOT NULL, uid TEXT NOT NULL, name TEXT NOT NULL,"
           " time TEXT NOT NULL, received BIGINT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS events_uid ON events(uid, id);"
           "CREATE TABLE IF NOT EXISTS event_params(event_id BIGINT NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL,"
           " type TEXT NOT NULL, long_value BIGINT, double_value DOUBLE PRECISION, string_value TEXT,"
           " PRIMARY KEY(event_id, pos));"
           "CREATE TABLE IF NOT EXISTS players(uid TEXT PRIMARY KEY, name TEXT NOT NULL, flag TEXT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS scores(board TEXT NOT NULL, uid TEXT NOT NULL, value BIGINT NOT NULL,"
           " updated BIGINT NOT NULL, PRIMARY KEY(board, uid));"
           "CREATE INDEX IF NOT EXISTS scores_rank ON scores(board, value DESC, updated);"
           // Refilled from the ads file at every start; `ads`, of builds before creatives had
           // texts in other languages, is left as it was and no longer read.
           "CREATE TABLE IF NOT EXISTS house_ads(" +
           id +
           ", unit TEXT NOT NULL, text TEXT NOT NULL, picture TEXT NOT NULL,"
           " link TEXT NOT NULL, texts TEXT NOT NULL);";
}

struct Statement {
    const char* name;
    const char* sql;
};

constexpr std::array STATEMENTS{
    Statement{"begin", "BEGIN"},
    Statement{"commit", "COMMIT"},
    Statement{"rollback", "ROLLBACK"},
    Statement{"device_insert",
              "INSERT INTO devices(key_hash, uid, created) VALUES($1, $2, $3) ON CONFLICT(key_hash) DO NOTHING"},
    Statement{"device_uid", "SELECT uid FROM devices WHERE key_hash = $1"},
    Statement{"device_bind",
              "INSERT INTO devices(key_hash, uid, created) VALUES($1, $2, $3) ON CONFLICT(key_hash) DO UPDATE SET uid "
              "= excluded.uid"},
    Statement{"code_insert", "INSERT INTO codes(code_hash, uid, expires) VALUES($1, $2, $3)"},
    Statement{"code_take", "DELETE FROM codes WHERE code_hash = $1 RETURNING uid, expires"},
    Statement{
        "codes_purge",
        "DELETE FROM codes WHERE code_hash IN (SELECT code_hash FROM codes WHERE expires < $1 LIMIT $2) RETURNING 1"},
    Statement{"token_insert", "INSERT INTO tokens(token_hash, uid, kind, expires) VALUES($1, $2, $3, $4)"},
    Statement{"token_find", "SELECT uid, kind, expires FROM tokens WHERE token_hash = $1"},
    Statement{"token_take", "DELETE FROM tokens WHERE token_hash = $1 AND kind = $2 RETURNING uid, kind, expires"},
    Statement{"tokens_of_drop", "DELETE FROM tokens WHERE uid = $1"},
    Statement{"tokens_purge",
              "DELETE FROM tokens WHERE token_hash IN (SELECT token_hash FROM tokens WHERE expires < $1 LIMIT $2) "
              "RETURNING 1"},
    Statement{"device_first", "SELECT MIN(created) FROM devices WHERE uid = $1"},
    Statement{"pace_get", "SELECT pace FROM save_pace WHERE uid = $1"},
    // What a save write is checked against, in one round trip.
    Statement{"save_state",
              "SELECT (SELECT body FROM records WHERE path = $1), (SELECT revision FROM records WHERE path = $1),"
              " (SELECT updated FROM records WHERE path = $1), (SELECT pace FROM save_pace WHERE uid = $2),"
              " (SELECT MIN(created) FROM devices WHERE uid = $2)"},
    Statement{"pace_put",
              "INSERT INTO save_pace(uid, pace) VALUES($1, $2) ON CONFLICT(uid) DO UPDATE SET pace = excluded.pace"},
    Statement{"record_get", "SELECT body, revision, updated FROM records WHERE path = $1"},
    Statement{"record_put",
              "INSERT INTO records(path, body, revision, updated) VALUES($1, $2, 1, $3) ON CONFLICT(path) DO UPDATE SET"
              " body = excluded.body, revision = records.revision + 1, updated = excluded.updated RETURNING revision"},
    Statement{"record_create",
              "INSERT INTO records(path, body, revision, updated) VALUES($1, $2, 1, $3) ON CONFLICT(path) DO NOTHING "
              "RETURNING revision"},
    Statement{"record_update_if",
              "UPDATE records SET body = $2, revision = revision + 1, updated = $3 WHERE path = $1 AND revision = $4 "
              "RETURNING revision"},
    Statement{"record_delete", "DELETE FROM records WHERE path = $1 RETURNING revision"},
    Statement{"record_delete_if", "DELETE FROM records WHERE path = $1 AND revision = $2 RETURNING revision"},
    Statement{"batch_insert",
              "INSERT INTO event_batches(batch_id, uid, received) VALUES($1, $2, $3) ON CONFLICT(batch_id) DO NOTHING "
              "RETURNING batch_id"},
    Statement{"event_insert",
              "INSERT INTO events(batch_id, uid, name, time, received) VALUES($1, $2, $3, $4, $5) RETURNING id"},
    Statement{"param_insert",
              "INSERT INTO event_params(event_id, pos, name, type, long_value, double_value, string_value)"
              " VALUES($1, $2, $3, $4, $5, $6, $7)"},
    Statement{"events_of",
              "SELECT e.id, e.name, e.time, p.name, p.type, p.long_value, p.double_value, p.string_value FROM events e"
              " LEFT JOIN event_params p ON p.event_id = e.id WHERE e.uid = $1 ORDER BY e.id, p.pos"},
    Statement{
        "player_put",
        "INSERT INTO players(uid, name, flag) VALUES($1, $2, $3) ON CONFLICT(uid) DO UPDATE SET name = excluded.name,"
        " flag = excluded.flag"},
    Statement{
        "score_post",
        "INSERT INTO scores(board, uid, value, updated) VALUES($1, $2, $3, $4) ON CONFLICT(board, uid) DO UPDATE SET"
        " value = excluded.value, updated = excluded.updated WHERE excluded.value > scores.value"},
    Statement{"score_get", "SELECT value FROM scores WHERE board = $1 AND uid = $2"},
    Statement{"score_cap", "UPDATE scores SET value = $3 WHERE board = $1 AND uid = $2 AND value > $3"},
    Statement{"board_top",
              "SELECT s.uid, COALESCE(p.name, ''), COALESCE(p.flag, ''), s.value FROM scores s LEFT JOIN players p ON "
              "p.uid = s.uid"
              " WHERE s.board = $1 AND s.value > 0 ORDER BY s.value DESC, s.updated ASC, s.uid ASC LIMIT $2"},
    // The player's place in the order above: those before it, plus one.
    Statement{"board_rank",
              "SELECT s.uid, COALESCE(p.name, ''), COALESCE(p.flag, ''), s.value, 1 + (SELECT COUNT(*) FROM scores o "
              "WHERE o.board = s.board"
              " AND (o.value > s.value OR (o.value = s.value AND (o.updated < s.updated OR (o.updated = s.updated AND "
              "o.uid < s.uid)))))"
              " FROM scores s LEFT JOIN players p ON p.uid = s.uid WHERE s.board = $1 AND s.uid = $2 AND s.value > 0"},
    Statement{"ads_clear", "DELETE FROM house_ads"},
    Statement{"ad_insert", "INSERT INTO house_ads(unit, text, picture, link, texts) VALUES($1, $2, $3, $4, $5)"},
    Statement{"ads_of", "SELECT unit, text, picture, link, texts FROM house_ads WHERE unit = $1 ORDER BY id"},
};

// SQLite's own: the check, and the savepoint each change of a group commit runs under, so a
// failing change takes back only itself.
constexpr std::array SQLITE_STATEMENTS{
    Statement{"integrity", "PRAGMA integrity_check"},
    Statement{"change_begin", "SAVEPOINT change"},
    Statement{"change_end", "RELEASE change"},
    Statement{"change_undo", "ROLLBACK TO change"},
};

void PrepareAll(ISqlConnection& conn, SqlDialect dialect) {
    for (const Statement& s : STATEMENTS) conn.Prepare(s.name, s.sql);
    if (dialect == SqlDialect::Sqlite) {
        for (const Statement& s : SQLITE_STATEMENTS) conn.Prepare(s.name, s.sql);
    } else {
        conn.Prepare("integrity", "SELECT 'ok'");
    }
}

int64_t ToInt(const std::optional<std::string>& text) { return text ? std::stoll(*text) : 0; }
std::string ToText(const std::optional<std::string>& text) { return text.value_or(std::string()); }

}  // namespace

// A connection borrowed from the pool for one call; a broken one is dropped, not returned.
class CloudStore::Lease {
public:
    explicit Lease(CloudStore& store) : store_(store) {
        std::unique_lock lock(store_.mutex_);
        // Bounded: a database that stops answering must not pile up every request of every
        // player behind the few connections; past the wait the request is answered 503.
        if (!store_.available_.wait_for(lock, store_.poolWait_, [&] {
                return !store_.idle_.empty() || store_.outstanding_ < store_.capacity_;
            }))
            throw SqlError("no database connection free within " + std::to_string(store_.poolWait_.count()) + " ms");
        if (!store_.idle_.empty()) {
            conn_ = std::move(store_.idle_.back());
            store_.idle_.pop_back();
        }
        ++store_.outstanding_;
        lock.unlock();
        if (!conn_) {
            try {
                conn_ = store_.Connect();
            } catch (...) {
                Release();
                throw;
            }
        }
    }
    ~Lease() { Release(); }
    ISqlConnection& operator*() { return *conn_; }
    ISqlConnection* operator->() { return conn_.get(); }

private:
    void Release() {
        std::lock_guard lock(store_.mutex_);
        if (conn_ && conn_->Healthy()) store_.idle_.push_back(std::move(conn_));
        --store_.outstanding_;
        store_.available_.notify_one();
    }
    CloudStore& store_;
    std::unique_ptr<ISqlConnection> conn_;
};

// The one writer of an SQLite file. Callers queue their change and wait; the writer's thread takes
// everything queued, runs it as one transaction (each change under a savepoint of its own) and
// commits with one sync, then wakes the callers of that group. Under load a group holds as many
// changes as there are callers waiting, so the syncs per second stay what the disk gives while
// the changes per second grow with the callers.
namespace {
// A request that is answered later (the HTTP front's): its changes return once they have run in
// their group, and the groups they went into are noted here, for CloudStore::WhenDurable.
thread_local bool deferring = false;
thread_local uint64_t firstGroup = 0, lastGroup = 0;
}  // namespace

CloudStore::DeferDurability::DeferDurability() : outer_(deferring), first_(firstGroup), last_(lastGroup) {
    deferring = true;
    firstGroup = lastGroup = 0;
}

CloudStore::DeferDurability::~DeferDurability() {
    deferring = outer_;
    firstGroup = first_;
    lastGroup = last_;
}

CloudStore::Ticket CloudStore::DeferDurability::Taken() const { return {firstGroup, lastGroup}; }

// The one writer of an SQLite file. Changes queued while a group is under way make the next group:
// one transaction, one sync. With a log file to sync (syncedLog), the writer's connection commits
// without syncing (synchronous=NORMAL) and a thread of its own syncs the log: the writer goes on
// with the next group while the last one's sync is under way, and the sync that starts after a
// group's commit has written its frames covers that group and every one before it. A group counts
// as on disk only once such a sync has returned, which is what synchronous=FULL would wait for,
// without holding the writer meanwhile. Checkpoints sync the log before copying it and the
// database after, in NORMAL as in FULL, so the database never holds what the log does not.
class CloudStore::GroupCommit {
public:
    // checkpointer: a connection of the sync thread's own, which copies the log into the database
    // (with syncedLog only).
    GroupCommit(std::unique_ptr<ISqlConnection> conn, std::string syncedLog,
                std::unique_ptr<ISqlConnection> checkpointer)
        : conn_(std::move(conn)),
          log_(std::move(syncedLog)),
          checkpointer_(std::move(checkpointer)),
          thread_([this] { Loop(); }) {
        if (!log_.empty()) syncer_ = std::thread([this] { SyncLoop(); });
    }
    ~GroupCommit() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        {
            std::lock_guard lock(mutex_);
            syncStop_ = true;
        }
        syncWake_.notify_one();
        if (syncer_.joinable()) syncer_.join();
        if (logFd_ >= 0) ::close(logFd_);
        // Nothing is queued once the threads are gone; a waiter left over is told the worst.
        for (auto& w : waiters_) w.done(false);
    }

    // Runs change on the writer and returns its group's number. The caller waits until the group
    // is committed and synced, or, when `deferred`, only until the change has run (the caller then
    // asks WhenDurable before it tells anyone); throws what the change threw, or, not deferred,
    // the group's failure to reach the disk.
    uint64_t Run(const std::function<void(ISqlConnection&)>& change, bool deferred) {
        Job job;
        job.change = &change;
        job.deferred = deferred;
        std::unique_lock lock(mutex_);
        if (stop_) throw SqlError("the store is closing");
        queue_.push_back(&job);
        if (queue_.size() == 1) wake_.notify_one();
        // Each caller has its own wake-up: one group's end wakes its callers, not every waiting thread.
        job.wake.wait(lock, [&] { return job.finished; });
        if (job.error) std::rethrow_exception(job.error);
        return job.group;
    }

    // done(true) once every group from first to last is on disk, done(false) when one of them
    // did not get there; at once (on this thread) when that is already known.
    void WhenDurable(uint64_t first, uint64_t last, std::function<void(bool)> done) {
        std::unique_lock lock(mutex_);
        if (last <= settled_) {
            const bool ok = Intact(first, last);
            lock.unlock();
            done(ok);
            return;
        }
        waiters_.push_back({first, last, std::move(done)});
    }

private:
    struct Job {
        const std::function<void(ISqlConnection&)>* change = nullptr;
        std::exception_ptr error;
        bool deferred = false;
        bool finished = false;
        uint64_t group = 0;
        std::condition_variable wake;
    };
    struct Waiter {
        uint64_t first, last;
        std::function<void(bool)> done;
    };
    struct Unsettled {
        uint64_t group;
        std::vector<Job*> waiting;  // the callers that wait for the disk
    };

    bool Intact(uint64_t first, uint64_t last) const {
        const auto it = failed_.lower_bound(first);
        return it == failed_.end() || *it > last;
    }

    void Finish(Job* job) {
        std::lock_guard lock(mutex_);
        job->finished = true;
        job->wake.notify_one();
    }

    // Under mutex_: every group through `through` is settled (on disk, or in failed_). Returns
    // the waiters to tell, with their outcome; the caller tells them after unlocking.
    std::vector<std::pair<Waiter, bool>> Settle(uint64_t through) {
        settled_ = through;
        while (!unsettled_.empty() && unsettled_.front().group <= through) {
            Unsettled& u = unsettled_.front();
            const bool lost = failed_.count(u.group) > 0;
            for (Job* job : u.waiting) {
                if (lost && !job->error)
                    job->error = std::make_exception_ptr(SqlError("the commit did not reach the disk"));
                job->finished = true;
                job->wake.notify_one();
            }
            unsettled_.pop_front();
        }
        std::vector<std::pair<Waiter, bool>> ready;
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            if (it->last <= through) {
                const bool ok = Intact(it->first, it->last);
                ready.emplace_back(std::move(*it), ok);
                it = waiters_.erase(it);
            } else {
                ++it;
            }
        }
        // Failures are rare; the oldest are forgotten once nobody can ask about them.
        while (failed_.size() > 4096) failed_.erase(failed_.begin());
        return ready;
    }

    static void Tell(std::vector<std::pair<Waiter, bool>>& ready) {
        for (auto& [w, ok] : ready) w.done(ok);
    }

    void Loop() {
        std::vector<Job*> group, waiting;
        while (true) {
            uint64_t number = 0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (queue_.empty()) return;
                group.swap(queue_);
                number = ++groups_;
                // A deferred job is gone once it is told its change ran: the callers that wait
                // for the disk are picked out while every job still exists.
                for (Job* job : group) {
                    job->group = number;
                    if (!job->deferred) waiting.push_back(job);
                }
            }
            const bool ok = Commit(group, waiting);
            std::vector<std::pair<Waiter, bool>> ready;
            {
                std::lock_guard lock(mutex_);
                if (!ok) failed_.insert(number);
                unsettled_.push_back({number, waiting});
                written_ = number;
                // Without a log of its own to sync, the commit has synced the group already.
                if (log_.empty()) ready = Settle(number);
            }
            if (!log_.empty()) syncWake_.notify_one();
            Tell(ready);
            group.clear();
            waiting.clear();
        }
    }

    void SyncLoop() {
        while (true) {
            uint64_t target = 0;
            {
                std::unique_lock lock(mutex_);
                syncWake_.wait(lock, [&] { return syncStop_ || written_ > settled_; });
                if (written_ <= settled_) return;
                target = written_;
            }
            const bool synced = SyncLog();
            Checkpoint();
            std::vector<std::pair<Waiter, bool>> ready;
            {
                std::lock_guard lock(mutex_);
                if (!synced) {
                    for (uint64_t g = settled_ + 1; g <= target; ++g) failed_.insert(g);
                }
                ready = Settle(target);
            }
            Tell(ready);
        }
    }

    // The writer leaves the copying of its log into the database to this thread (a checkpoint
    // copies pages and syncs the database, which would hold every change waiting behind it). A
    // passive one never waits for the writer or the readers; it copies what it can.
    void Checkpoint() {
        if (!checkpointer_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheckpoint_ < std::chrono::milliseconds(200)) return;
        lastCheckpoint_ = now;
        try {
            checkpointer_->Script("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const SqlError& e) {
            Log::Line(LogLevel::Warning, "cloud store: a checkpoint failed (the next one tries again): ", e.what());
        }
    }

    // Syncs the write-ahead log as it is on disk now. The file is the one the path names: a log
    // replaced under the same name (it is not, while the writer is open) is opened again.
    bool SyncLog() {
        struct stat named {};
        if (::stat(log_.c_str(), &named) != 0) {
            Log::Line(LogLevel::Error, "cloud store: the log ", log_, " is missing: ", std::strerror(errno));
            return false;
        }
        struct stat held {};
        if (logFd_ >= 0 &&
            (::fstat(logFd_, &held) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev)) {
            ::close(logFd_);
            logFd_ = -1;
        }
        if (logFd_ < 0) logFd_ = ::open(log_.c_str(), O_RDONLY | O_CLOEXEC);
        if (logFd_ < 0 || ::fdatasync(logFd_) != 0) {
            Log::Line(LogLevel::Error, "cloud store: the log ", log_, " could not be synced: ", std::strerror(errno));
            return false;
        }
        return true;
    }

    // True when the group's commit went through (and, without a log to sync, its sync).
    bool Commit(const std::vector<Job*>& group, const std::vector<Job*>& waiting) {
        try {
            conn_->Run("begin", {});
        } catch (const SqlError&) {
            for (Job* job : group) {
                job->error = std::current_exception();
                if (job->deferred) Finish(job);
            }
            return false;
        }
        for (Job* job : group) {
            try {
                conn_->Run("change_begin", {});
                (*job->change)(*conn_);
                conn_->Run("change_end", {});
            } catch (...) {
                job->error = std::current_exception();
                try {
                    conn_->Run("change_undo", {});
                    conn_->Run("change_end", {});
                } catch (const SqlError&) {
                }
            }
            if (job->deferred) Finish(job);
        }
        try {
            conn_->Run("commit", {});
            return true;
        } catch (const SqlError&) {
            // Nothing of the group is on disk: every change in it fails, also those that ran.
            const std::exception_ptr failed = std::current_exception();
            for (Job* job : waiting)
                if (!job->error) job->error = failed;
            try {
                conn_->Run("rollback", {});
            } catch (const SqlError&) {
            }
            return false;
        }
    }

    std::unique_ptr<ISqlConnection> conn_;
    const std::string log_;  // the write-ahead log the sync thread syncs; empty: the commits sync
    std::unique_ptr<ISqlConnection> checkpointer_;
    std::chrono::steady_clock::time_point lastCheckpoint_;
    int logFd_ = -1;  // the sync thread's
    std::mutex mutex_;
    std::condition_variable wake_, syncWake_;
    std::vector<Job*> queue_;
    uint64_t groups_ = 0;   // the last group taken
    uint64_t written_ = 0;  // the last group whose commit ended, well or not
    uint64_t settled_ = 0;  // the last group known on disk or lost (failed_)
    std::set<uint64_t> failed_;
    std::deque<Unsettled> unsettled_;
    std::vector<Waiter> waiters_;
    bool stop_ = false, syncStop_ = false;
    std::thread thread_, syncer_;
};

void CloudStore::WhenDurable(const Ticket& ticket, std::function<void(bool)> done) {
    if (!writer_ || ticket.last == 0) return done(true);
    writer_->WhenDurable(ticket.first, ticket.last, std::move(done));
}

std::unique_ptr<CloudStore> CloudStore::OpenSqlite(const std::string& file, int poolSize) {
    // A memory database exists once per connection; the game's own service has one player.
    if (poolSize <= 1 || file.empty() || file == ":memory:" || file.rfind("file::memory:", 0) == 0)
        return std::make_unique<CloudStore>([file] { return OpenSqliteConnection(file); }, 1);
    // A URI names its file in its own way: its commits sync themselves.
    if (file.rfind("file:", 0) == 0)
        return std::make_unique<CloudStore>([file] { return OpenSqliteConnection(file); }, poolSize, true);
    // The first connection is the writer's: it commits without a sync of its own, since the
    // writer's sync thread syncs the log it writes (GroupCommit). The read connections never write.
    auto writerOpened = std::make_shared<std::atomic<bool>>(false);
    return std::make_unique<CloudStore>(
        [file, writerOpened] {
            SqliteSettings settings;
            if (!writerOpened->exchange(true)) settings.syncFull = false;
            return OpenSqliteConnection(file, settings);
        },
        poolSize, true, file + "-wal");
}

CloudStore::CloudStore(ConnectionFactory factory, int poolSize, bool groupCommit, const std::string& syncedLog)
    : factory_(std::move(factory)), capacity_(poolSize < 1 ? 1 : poolSize) {
    auto first = factory_();
    dialect_ = first->Dialect();
    if (dialect_ == SqlDialect::Postgres) {
        // Several service processes may start together on a new database.
        first->Script("SELECT pg_advisory_lock(7305017)");
        try {
            first->Script(Schema(dialect_));
        } catch (...) {
            first->Script("SELECT pg_advisory_unlock(7305017)");
            throw;
        }
        first->Script("SELECT pg_advisory_unlock(7305017)");
    } else {
        first->Script(Schema(dialect_));
    }
    PrepareAll(*first, dialect_);
    if (groupCommit && dialect_ == SqlDialect::Sqlite) {
        std::unique_ptr<ISqlConnection> checkpointer;
        if (!syncedLog.empty()) {
            first->Script("PRAGMA wal_autocheckpoint=0");
            checkpointer = factory_();
        }
        writer_ = std::make_unique<GroupCommit>(std::move(first), syncedLog, std::move(checkpointer));
    } else idle_.push_back(std::move(first));
}

CloudStore::~CloudStore() = default;

std::unique_ptr<ISqlConnection> CloudStore::Connect() {
    auto conn = factory_();
    // Beside a writer, a pooled connection only reads; make a slip a failure, not a second writer.
    if (writer_) conn->Script("PRAGMA query_only=1");
    PrepareAll(*conn, dialect_);
    return conn;
}

template <typename F>
auto CloudStore::Change(bool atomic, F&& body) {
    using Result = std::invoke_result_t<F&, ISqlConnection&>;
    if (writer_) {
        auto note = [](uint64_t group) {
            if (!deferring) return;
            if (firstGroup == 0) firstGroup = group;
            lastGroup = group;
        };
        if constexpr (std::is_void_v<Result>) {
            note(writer_->Run([&](ISqlConnection& conn) { body(conn); }, deferring));
        } else {
            std::optional<Result> result;
            note(writer_->Run([&](ISqlConnection& conn) { result.emplace(body(conn)); }, deferring));
            return std::move(*result);
        }
    } else {
        Lease conn(*this);
        if (!atomic) return body(*conn);
        conn->Run("begin", {});
        try {
            if constexpr (std::is_void_v<Result>) {
                body(*conn);
                conn->Run("commit", {});
            } else {
                auto result = body(*conn);
                conn->Run("commit", {});
                return result;
            }
        } catch (...) {
            if (conn->Healthy()) {
                try {
                    conn->Run("rollback", {});
                } catch (const SqlError&) {
                }
            }
            throw;
        }
    }
}

// ---- accounts

std::string CloudStore::UserForDevice(const std::string& keyHash, const std::string& newUid, int64_t now) {
    return Change(false, [&](ISqlConnection& conn) -> std::string {
        conn.Run("device_insert", {keyHash, newUid, now});
        const auto rows = conn.Run("device_uid", {keyHash});
        if (rows.empty()) throw SqlError("device row vanished");
        return ToText(rows[0][0]);
    });
}

void CloudStore::BindDevice(const std::string& keyHash, const std::string& uid, int64_t now) {
    return Change(false, [&](ISqlConnection& conn) -> void { conn.Run("device_bind", {keyHash, uid, now}); });
}

void CloudStore::AddCode(const std::string& codeHash, const std::string& uid, int64_t expires) {
    return Change(false, [&](ISqlConnection& conn) -> void { conn.Run("code_insert", {codeHash, uid, expires}); });
}

std::optional<std::string> CloudStore::TakeCode(const std::string& codeHash, int64_t now) {
    return Change(false, [&](ISqlConnection& conn) -> std::optional<std::string> {
        const auto rows = conn.Run("code_take", {codeHash});
        if (rows.empty() || ToInt(rows[0][1]) < now) return std::nullopt;
        return ToText(rows[0][0]);
    });
}

void CloudStore::AddToken(const std::string& tokenHash, const std::string& uid, const std::string& kind,
                          int64_t expires) {
    return Change(false, [&](ISqlConnection& conn) -> void {
        conn.Run("token_insert", {tokenHash, uid, kind, expires});
    });
}

std::optional<TokenRow> CloudStore::FindToken(const std::string& tokenHash) {
    Lease conn(*this);
    const auto rows = conn->Run("token_find", {tokenHash});
    if (rows.empty()) return std::nullopt;
    return TokenRow{ToText(rows[0][0]), ToText(rows[0][1]), ToInt(rows[0][2])};
}

std::optional<TokenRow> CloudStore::TakeToken(const std::string& tokenHash, const std::string& kind) {
    return Change(false, [&](ISqlConnection& conn) -> std::optional<TokenRow> {
        const auto rows = conn.Run("token_take", {tokenHash, kind});
        if (rows.empty()) return std::nullopt;
        return TokenRow{ToText(rows[0][0]), ToText(rows[0][1]), ToInt(rows[0][2])};
    });
}

void CloudStore::DropTokensOf(const std::string& uid) {
    return Change(false, [&](ISqlConnection& conn) -> void { conn.Run("tokens_of_drop", {uid}); });
}

size_t CloudStore::PurgeExpired(int64_t now, int64_t batch) {
    return Change(false, [&](ISqlConnection& conn) -> size_t {
        return conn.Run("codes_purge", {now, batch}).size() + conn.Run("tokens_purge", {now, batch}).size();
    });
}

std::optional<int64_t> CloudStore::AccountStart(const std::string& uid) {
    Lease conn(*this);
    const auto rows = conn->Run("device_first", {uid});
    if (rows.empty() || !rows[0][0]) return std::nullopt;
    return ToInt(rows[0][0]);
}

std::optional<int64_t> CloudStore::SavePace(const std::string& uid) {
    Lease conn(*this);
    const auto rows = conn->Run("pace_get", {uid});
    if (rows.empty()) return std::nullopt;
    return ToInt(rows[0][0]);
}

CloudStore::SaveState CloudStore::ReadSaveState(const std::string& path, const std::string& uid) {
    Lease conn(*this);
    const auto rows = conn->Run("save_state", {path, uid});
    SaveState out;
    if (rows.empty()) return out;
    const SqlRow& r = rows[0];
    if (r[0] && r[1]) out.record = StoredRecord{*r[0], ToInt(r[1]), ToInt(r[2])};
    if (r[3]) out.pace = ToInt(r[3]);
    if (r[4]) out.accountStart = ToInt(r[4]);
    return out;
}

void CloudStore::SetSavePace(const std::string& uid, int64_t pace) {
    return Change(false, [&](ISqlConnection& conn) -> void { conn.Run("pace_put", {uid, pace}); });
}

// ---- data tree

std::optional<StoredRecord> CloudStore::Read(const std::string& path) {
    Lease conn(*this);
    const auto rows = conn->Run("record_get", {path});
    if (rows.empty()) return std::nullopt;
    return StoredRecord{ToText(rows[0][0]), ToInt(rows[0][1]), ToInt(rows[0][2])};
}

std::optional<int64_t> CloudStore::Write(const std::string& path, const std::string& body,
                                         std::optional<int64_t> ifRevision, int64_t now) {
    return Change(false, [&](ISqlConnection& conn) -> std::optional<int64_t> {
        std::vector<SqlRow> rows;
        if (!ifRevision) rows = conn.Run("record_put", {path, body, now});
        else if (*ifRevision == 0) rows = conn.Run("record_create", {path, body, now});
        else rows = conn.Run("record_update_if", {path, body, now, *ifRevision});
        if (rows.empty()) return std::nullopt;
        return ToInt(rows[0][0]);
    });
}

CloudStore::RemoveOutcome CloudStore::Remove(const std::string& path, std::optional<int64_t> ifRevision) {
    return Change(false, [&](ISqlConnection& conn) -> CloudStore::RemoveOutcome {
        const auto rows =
            ifRevision ? conn.Run("record_delete_if", {path, *ifRevision}) : conn.Run("record_delete", {path});
        if (!rows.empty()) return RemoveOutcome::Removed;
        if (!ifRevision) return RemoveOutcome::Absent;
        return conn.Run("record_get", {path}).empty() ? RemoveOutcome::Absent : RemoveOutcome::Stale;
    });
}

// ---- events

bool CloudStore::AddEvents(const std::string& batchId, const std::string& uid, const std::vector<StoredEvent>& events,
                           int64_t now) {
    return Change(true, [&](ISqlConnection& conn) {
        if (conn.Run("batch_insert", {batchId, uid, now}).empty()) return false;
        for (const StoredEvent& e : events) {
            const auto rows = conn.Run("event_insert", {batchId, uid, e.name, e.time, now});
            const int64_t id = ToInt(rows.at(0)[0]);
            int64_t pos = 0;
            for (const StoredParam& p : e.params) {
                std::vector<SqlParam> values{id, pos++, p.name, p.type};
                values.resize(7, SqlParam(nullptr));
                if (p.longValue) values[4].emplace<int64_t>(*p.longValue);
                if (p.doubleValue) values[5].emplace<double>(*p.doubleValue);
                if (p.stringValue) values[6].emplace<std::string>(*p.stringValue);
                conn.Run("param_insert", values);
            }
        }
        return true;
    });
}

std::vector<StoredEvent> CloudStore::EventsOf(const std::string& uid) {
    Lease conn(*this);
    std::vector<StoredEvent> out;
    std::string lastId;
    for (const SqlRow& row : conn->Run("events_of", {uid})) {
        if (ToText(row[0]) != lastId) {
            lastId = ToText(row[0]);
            out.push_back({ToText(row[1]), ToText(row[2]), {}});
        }
        if (!row[3]) continue;
        StoredParam p{ToText(row[3]), ToText(row[4]), std::nullopt, std::nullopt, row[7]};
        if (row[5]) p.longValue = std::stoll(*row[5]);
        if (row[6]) p.doubleValue = std::stod(*row[6]);
        out.back().params.push_back(std::move(p));
    }
    return out;
}

// ---- leaderboards

void CloudStore::SetPlayer(const std::string& uid, const std::string& name, const std::string& flag) {
    return Change(false, [&](ISqlConnection& conn) -> void { conn.Run("player_put", {uid, name, flag}); });
}

int64_t CloudStore::PostScore(const std::string& board, const std::string& uid, int64_t value, int64_t now) {
    return Change(false, [&](ISqlConnection& conn) -> int64_t {
        conn.Run("score_post", {board, uid, value, now});
        const auto rows = conn.Run("score_get", {board, uid});
        return rows.empty() ? value : ToInt(rows[0][0]);
    });
}

void CloudStore::CapScore(const std::string& board, const std::string& uid, int64_t most) {
    return Change(false, [&](ISqlConnection& conn) -> void { conn.Run("score_cap", {board, uid, most}); });
}

std::vector<BoardEntry> CloudStore::Top(const std::string& board, int limit) {
    Lease conn(*this);
    std::vector<BoardEntry> out;
    for (const SqlRow& row : conn->Run("board_top", {board, int64_t{limit}}))
        out.push_back({ToText(row[0]), ToText(row[1]), ToText(row[2]), ToInt(row[3])});
    return out;
}

std::optional<std::pair<int64_t, BoardEntry>> CloudStore::RankOf(const std::string& board, const std::string& uid) {
    Lease conn(*this);
    const auto rows = conn->Run("board_rank", {board, uid});
    if (rows.empty()) return std::nullopt;
    return std::pair{ToInt(rows[0][4]),
                     BoardEntry{ToText(rows[0][0]), ToText(rows[0][1]), ToText(rows[0][2]), ToInt(rows[0][3])}};
}

// ---- house ads

void CloudStore::ReplaceAds(const std::vector<HouseAd>& ads) {
    Change(true, [&](ISqlConnection& conn) {
        conn.Run("ads_clear", {});
        for (const HouseAd& ad : ads) conn.Run("ad_insert", {ad.unit, ad.text, ad.picture, ad.link, ad.texts});
        return true;
    });
}

std::vector<HouseAd> CloudStore::AdsOf(const std::string& unit) {
    Lease conn(*this);
    std::vector<HouseAd> out;
    for (const SqlRow& row : conn->Run("ads_of", {unit}))
        out.push_back({ToText(row[0]), ToText(row[1]), ToText(row[2]), ToText(row[3]), ToText(row[4])});
    return out;
}

// ---- checks

std::string CloudStore::IntegrityCheck() {
    Lease conn(*this);
    const auto rows = conn->Run("integrity", {});
    std::string out;
    for (const SqlRow& row : rows) {
        if (!out.empty()) out += "; ";
        out += ToText(row[0]);
    }
    return out;
}

}  // namespace swerve::cloud
