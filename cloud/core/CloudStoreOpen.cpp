// Apart from CloudStore.cpp: only the service's own program and its tests link PostgreSQL's client,
// so the game's local service (SQLite alone) carries none of it.
#include "cloud/core/CloudStore.h"

namespace swerve::cloud {

std::unique_ptr<CloudStore> CloudStore::Open(const std::string& dsn, int poolSize) {
    auto starts = [&](std::string_view prefix) { return dsn.rfind(prefix, 0) == 0; };
    if (starts("postgresql://") || starts("postgres://")) {
        return std::make_unique<CloudStore>([dsn] { return OpenPostgresConnection(dsn); }, poolSize);
    }
    if (starts("postgres:")) {
        const std::string conninfo = dsn.substr(9);
        return std::make_unique<CloudStore>([conninfo] { return OpenPostgresConnection(conninfo); }, poolSize);
    }
    return OpenSqlite(starts("sqlite:") ? dsn.substr(7) : dsn, poolSize);
}

}  // namespace swerve::cloud
