// SqlConnection: one connection to the service's database, SQLite or PostgreSQL, seen through the
// few calls the cloud store needs. Every data statement is prepared once per connection under a
// name and then run with bound parameters; values never become SQL text. Parameters are written
// $1, $2, ... in both engines' statements.
//
// Errors throw SqlError. After one, Healthy() says whether the connection can be used again; the
// store replaces a connection that cannot.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace swerve::cloud {

using SqlParam = std::variant<std::nullptr_t, int64_t, double, std::string>;
// Every column comes back as text (or nullopt for NULL); the caller knows the types it selected.
using SqlRow = std::vector<std::optional<std::string>>;

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SqlDialect { Sqlite, Postgres };

class ISqlConnection {
public:
    virtual ~ISqlConnection() = default;
    virtual SqlDialect Dialect() const = 0;
    virtual void Prepare(const std::string& name, const std::string& sql) = 0;
    virtual std::vector<SqlRow> Run(const std::string& name, const std::vector<SqlParam>& params) = 0;
    // Fixed schema text without parameters (CREATE TABLE IF NOT EXISTS ...), run at open only.
    virtual void Script(const std::string& sql) = 0;
    virtual bool Healthy() const = 0;
};

struct SqliteSettings {
    // FULL syncs the write-ahead log at every commit, so an acknowledged write survives a power
    // cut as well as a killed process; NORMAL survives a killed process only.
    bool syncFull = true;
    int busyTimeoutMs = 5000;
};

// Opens (creating when missing) an SQLite file in WAL mode. Throws SqlError when it can't.
std::unique_ptr<ISqlConnection> OpenSqliteConnection(const std::string& file, const SqliteSettings& settings = {});
// Connects with a libpq connection string ("host=... port=... dbname=..." or a postgresql:// URI);
// the password comes from PGPASSWORD or the PGPASSFILE file as libpq reads them. Throws SqlError.
std::unique_ptr<ISqlConnection> OpenPostgresConnection(const std::string& conninfo);

}  // namespace swerve::cloud
