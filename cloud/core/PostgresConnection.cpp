/*
 * Runs named statements on one PostgreSQL connection through libpq. Prepare hands a statement to
 * the server, and Run sends its values as text and copies the answer into rows before the libpq
 * result is freed. A failed call throws SqlError with the connection's message. A PGconn serves
 * one thread at a time, so calls on one object must not overlap.
 */
#include <libpq-fe.h>

#include <cstdio>
#include <map>

#include "cloud/core/SqlConnection.h"

namespace swerve::cloud {

namespace {

// Frees the result on every way out, throws included; PQclear accepts the null that libpq returns
// when memory runs out.
struct ResultGuard {
    PGresult* result;
    ~ResultGuard() { PQclear(result); }
};

class PostgresConnection final : public ISqlConnection {
public:
    explicit PostgresConnection(const std::string& conninfo) {
        conn_ = PQconnectdb(conninfo.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            // A failed connect still leaves an object to free, and its message lives inside it,
            // hence the copy first.
            PQfinish(conn_);
            conn_ = nullptr;
            throw SqlError("cannot connect to PostgreSQL: " + why);
        }
        // "relation already exists, skipping" and the like are not news.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~PostgresConnection() override { PQfinish(conn_); }

    SqlDialect Dialect() const override { return SqlDialect::Postgres; }

    void Prepare(const std::string& name, const std::string& sql) override {
        // With no parameter types given, the server infers them from the statement, which lets Run
        // send everything as text.
        ResultGuard r{PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)};
        if (PQresultStatus(r.result) != PGRES_COMMAND_OK)
            throw SqlError("prepare " + name + ": " + PQerrorMessage(conn_));
    }

    std::vector<SqlRow> Run(const std::string& name, const std::vector<SqlParam>& params) override {
        std::vector<std::string> texts(params.size());
        // These pointers reach into texts, which therefore keeps its size until the call returns;
        // 7, NULL, "a" become "7", nullptr, "a".
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            if (auto* v = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*v);
            } else if (auto* d = std::get_if<double>(&params[i])) {
                char buf[40];
                // 17 significant digits bring a double back exactly: 0.1 travels as
                // 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", *d);
                texts[i] = buf;
            } else if (auto* s = std::get_if<std::string>(&params[i])) {
                texts[i] = *s;
            } else {
                continue;  // NULL
            }
            values[i] = texts[i].c_str();
        }
        ResultGuard r{PQexecPrepared(conn_, name.c_str(), int(params.size()), values.data(), nullptr, nullptr, 0)};
        const ExecStatusType status = PQresultStatus(r.result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            throw SqlError(name + ": " + PQerrorMessage(conn_));
        std::vector<SqlRow> rows;
        const int n = PQntuples(r.result);
        const int columns = PQnfields(r.result);
        rows.reserve(size_t(n));
        for (int t = 0; t < n; ++t) {
            SqlRow row;
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue gives an empty string for NULL too, so only this test keeps the two
                // apart.
                if (PQgetisnull(r.result, t, c)) row.emplace_back(std::nullopt);
                else row.emplace_back(std::string(PQgetvalue(r.result, t, c), size_t(PQgetlength(r.result, t, c))));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void Script(const std::string& sql) override {
        ResultGuard r{PQexec(conn_, sql.c_str())};
        const ExecStatusType status = PQresultStatus(r.result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw SqlError(PQerrorMessage(conn_));
    }

    // Reads libpq's last known state without asking the server; a rejected statement leaves it OK,
    // a lost link does not.
    bool Healthy() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

private:
    PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<ISqlConnection> OpenPostgresConnection(const std::string& conninfo) {
    return std::make_unique<PostgresConnection>(conninfo);
}

}  // namespace swerve::cloud
