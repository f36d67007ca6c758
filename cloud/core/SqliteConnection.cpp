/*
 * Runs named statements on one SQLite database handle. The constructor opens the file and sets its
 * journal and sync modes, Prepare compiles a statement and keeps it under its name, and Run binds
 * values to it, steps through it and copies each column out as text. The handle is opened without
 * SQLite's own mutex, so the caller must keep calls on one object from overlapping.
 */
#include <sqlite3.h>

#include <map>

#include "cloud/core/SqlConnection.h"

namespace swerve::cloud {

namespace {

class SqliteConnection final : public ISqlConnection {
public:
    SqliteConnection(const std::string& file, const SqliteSettings& settings) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails; it holds the message and
            // must still be closed, so the text is copied first.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw SqlError("cannot open " + file + ": " + why);
        }
        sqlite3_busy_timeout(db_, settings.busyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
#ifdef __EMSCRIPTEN__
        // The browser copies the data folder to its storage file by file; a WAL database is two
        // files that must travel together, a rollback-journal one is whole after each commit.
        Script("PRAGMA journal_mode=DELETE");
#else
        Script("PRAGMA journal_mode=WAL");
#endif
        // Unlike WAL mode, which the file remembers, this setting and the two below belong to the
        // connection and are made at each open.
        Script(settings.syncFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        // The -wal is folded back every 64 pages and cut to 256 KB when it is, instead of growing
        // to 4 MB and keeping that size: the game's local service lives in the player's data
        // folder, on disks that may be nearly full.
        Script("PRAGMA wal_autocheckpoint=64");
        // In bytes; with 4096-byte pages, the 64 pages above hold the same 262144.
        Script("PRAGMA journal_size_limit=262144");
    }
    ~SqliteConnection() override {
        // Statements go first: sqlite3_close refuses to close a handle that still has some.
        for (auto& [name, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    SqlDialect Dialect() const override { return SqlDialect::Sqlite; }

    void Prepare(const std::string& name, const std::string& sql) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            throw SqlError("prepare " + name + ": " + sqlite3_errmsg(db_));
        // The old statement is dropped only once the new one has compiled, so a failed Prepare
        // leaves the name usable as before.
        if (auto it = statements_.find(name); it != statements_.end()) sqlite3_finalize(it->second);
        statements_[name] = stmt;
    }

    std::vector<SqlRow> Run(const std::string& name, const std::vector<SqlParam>& params) override {
        const auto it = statements_.find(name);
        if (it == statements_.end()) throw SqlError("no prepared statement " + name);
        sqlite3_stmt* stmt = it->second;
        // SQLite refuses to bind to a statement that is still mid-run, and bound values outlast a
        // reset, so both calls come before the first bind.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // A parameter used twice under the same name counts once, so this compares distinct
        // parameters with values.
        if (size_t(sqlite3_bind_parameter_count(stmt)) != params.size())
            throw SqlError(name + ": wrong number of parameters");
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers "$N" names in order of first use; look each one up instead.
            const std::string parameter = "$" + std::to_string(i + 1);
            // In a statement that mentions $2 before $1, "$1" has index 2, and binding by position
            // would swap the values.
            const int index = sqlite3_bind_parameter_index(stmt, parameter.c_str());
            if (index == 0) throw SqlError(name + ": no parameter " + parameter);
            int rc = SQLITE_OK;
            // SQLITE_TRANSIENT makes SQLite copy text during the bind; whatever is not an integer,
            // double or string is bound as NULL.
            if (auto* v = std::get_if<int64_t>(&params[i])) rc = sqlite3_bind_int64(stmt, index, *v);
            else if (auto* d = std::get_if<double>(&params[i])) rc = sqlite3_bind_double(stmt, index, *d);
            else if (auto* s = std::get_if<std::string>(&params[i]))
                rc = sqlite3_bind_text(stmt, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
            else rc = sqlite3_bind_null(stmt, index);
            if (rc != SQLITE_OK) throw SqlError("bind " + name + ": " + sqlite3_errmsg(db_));
        }
        std::vector<SqlRow> rows;
        while (true) {
            // A change that returns no rows runs completely in the first step and ends the loop
            // with an empty result.
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // Copied before the reset, since later calls on the handle may overwrite the
                // message.
                const std::string why = sqlite3_errmsg(db_);
                sqlite3_reset(stmt);
                throw SqlError(name + ": " + why);
            }
            SqlRow row;
            const int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.emplace_back(std::nullopt);
                } else if (sqlite3_column_type(stmt, c) == SQLITE_FLOAT) {
                    char buf[40];
                    // SQLite's own text form of a double keeps about 15 digits; 17 let the caller
                    // parse back the exact value.
                    std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(stmt, c));
                    row.emplace_back(buf);
                } else {
                    // The text call comes before the length because it does the conversion:
                    // integer 42 becomes "42", then counts 2 bytes.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.emplace_back(std::string(text, size_t(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        return rows;
    }

    void Script(const std::string& sql) override {
        char* error = nullptr;
        // Runs the statements in order, ignores any rows and stops at the first error.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "unknown error";
            sqlite3_free(error);
            throw SqlError(why);
        }
    }

    // True for the object's whole life, as the constructor throws rather than leave db_ null; a
    // failed statement does not change it.
    bool Healthy() const override { return db_ != nullptr; }

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<ISqlConnection> OpenSqliteConnection(const std::string& file, const SqliteSettings& settings) {
    return std::make_unique<SqliteConnection>(file, settings);
}

}  // namespace swerve::cloud
