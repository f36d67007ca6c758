// CloudTestStores: a fresh, empty cloud store on either database for each test. SQLite gets a
// file in a temporary folder; PostgreSQL gets a schema of its own on the test run's throwaway
// server (tests/services/throwaway-postgres, started by CTest before these tests), dropped after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cloud/core/CloudStore.h"
#include "platform/services/CloudCrypto.h"

namespace swerve::test {

// The throwaway server's connection string: SWERVE_TEST_POSTGRES, else the file CTest's fixture
// wrote; empty when neither is there (the binary run by hand without the fixture).
inline std::string TestPostgresConninfo() {
    if (const char* env = std::getenv("SWERVE_TEST_POSTGRES")) return env;
    std::ifstream in(std::string(SWERVE_BINARY_DIR) + "/throwaway-postgres/conninfo");
    std::string line;
    std::getline(in, line);
    return line;
}

class TestCloudDatabase {
public:
    // kind: "sqlite" or "postgres". Calls GTEST_SKIP-worthy failures through ok()/why().
    explicit TestCloudDatabase(const std::string& kind) {
        const std::string id = cloud::RandomHex(6);
        if (kind == "sqlite") {
            folder_ = std::filesystem::temp_directory_path() / ("swerve-cloud-test-" + id);
            std::filesystem::create_directories(folder_);
            spec_ = "sqlite:" + (folder_ / "cloud.sqlite").string();
            return;
        }
        admin_ = TestPostgresConninfo();
        if (admin_.empty()) {
            why_ =
                "no PostgreSQL for the tests: run them through ctest (its fixture starts one) or set "
                "SWERVE_TEST_POSTGRES";
            return;
        }
        schema_ = "t_" + id;
        auto conn = cloud::OpenPostgresConnection(admin_);
        conn->Script("CREATE SCHEMA " + schema_);
        spec_ = "postgres:" + admin_ + " options='-c search_path=" + schema_ + "'";
    }
    ~TestCloudDatabase() {
        if (!schema_.empty()) {
            try {
                cloud::OpenPostgresConnection(admin_)->Script("DROP SCHEMA " + schema_ + " CASCADE");
            } catch (const std::exception&) {
            }
        }
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& dsn() const { return spec_; }
    std::shared_ptr<cloud::CloudStore> Open(int pool = 8) const { return cloud::CloudStore::Open(spec_, pool); }
    // A bare connection to the same database, for filling tables faster than the store would.
    std::unique_ptr<cloud::ISqlConnection> Connection() const {
        if (spec_.rfind("sqlite:", 0) == 0) return cloud::OpenSqliteConnection(spec_.substr(7));
        return cloud::OpenPostgresConnection(spec_.substr(9));
    }
    // Adds `count` rows to the tokens table (or codes), every one expired long ago.
    void AddExpiredTokens(int count, bool codes = false) const {
        const std::string table = codes ? "codes(code_hash, uid, expires)" : "tokens(token_hash, uid, kind, expires)";
        const std::string values = codes ? "'old' || i, 'u-old', 1000" : "'old' || i, 'u-old', 'access', 1000";
        if (spec_.rfind("sqlite:", 0) == 0) {
            Connection()->Script("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 std::to_string(count) + ") INSERT INTO " + table + " SELECT " + values + " FROM n");
        } else {
            Connection()->Script("INSERT INTO " + table + " SELECT " + values + " FROM generate_series(1, " +
                                 std::to_string(count) +
                                 ") i;"
                                 " ANALYZE");
        }
    }
    int64_t CountRows(const std::string& table) const {
        auto conn = Connection();
        conn->Prepare("count", "SELECT COUNT(*) FROM " + table);
        return std::stoll(*conn->Run("count", {}).at(0).at(0));
    }

private:
    std::filesystem::path folder_;
    std::string admin_;
    std::string schema_;
    std::string spec_;
    std::string why_;
};

}  // namespace swerve::test
