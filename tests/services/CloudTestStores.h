// CloudTestStores: a fresh, empty cloud store on either database for each test. SQLite gets a
// file in a temporary folder; PostgreSQL gets a schema of its own on the test run's throwaway
// server (tests/services/throwaway-postgres, started by CTest before these tests), dropped after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/services/CloudCrypto.h"
#include "platform/services/CloudStore.h"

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
            why_ = "no PostgreSQL for the tests: run them through ctest (its fixture starts one) or set SWERVE_TEST_POSTGRES";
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

private:
    std::filesystem::path folder_;
    std::string admin_;
    std::string schema_;
    std::string spec_;
    std::string why_;
};

}  // namespace swerve::test
