// The shipped tables against the check made at start: they pass it, every screen builds from them
// without an error, every table is part of the check, and each kind of fault stops it with the
// table, row and column to fix.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "scenes/ShippedTables.h"
#include "support/MatchFixture.h"
#include "support/TableFaults.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;

const fs::path kShipped = SWERVE_SOURCE_DIR "/resources";

class ShippedTablesTest : public MatchFixture {
protected:
    ShippedTablesTest() {
        previousSink_ = Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
    }
    ~ShippedTablesTest() override { Log::SetSink(previousSink_); }

    // The check on another resource folder, the shipped one put back afterwards.
    void CheckWith(const fs::path& root) {
        Resources other(root);
        engine->SetResources(&other);
        try {
            CheckShippedTables();
        } catch (...) {
            engine->SetResources(&resources);
            throw;
        }
        engine->SetResources(&resources);
    }

    std::vector<std::string> errors;

private:
    Log::Sink previousSink_;
};

TEST_F(ShippedTablesTest, EveryScreenBuildsFromTheShippedTablesWithNoErrorLogged) {
    EXPECT_NO_THROW(CheckShippedTables());
    for (const char* scene : {GameManager::SCENE_LOBBY, GameManager::SCENE_LOAD, GameManager::SCENE_MULTI}) {
        SCOPED_TRACE(scene);
        Open(scene);
        // Long enough for the match's start sequence, its first serve and the computer's racket.
        RunFor(6.0);
        EXPECT_TRUE(errors.empty()) << errors.front();
        errors.clear();
    }
    ASSERT_NE(Ball(), nullptr);
}

TEST_F(ShippedTablesTest, EveryShippedTableIsPartOfTheCheck) {
    for (const auto& entry : fs::directory_iterator(kShipped / "Data")) {
        if (entry.path().extension() != ".csv") continue;
        const std::string table = entry.path().stem().string();
        SCOPED_TRACE(table);
        FaultyResources missing(TableFault{"missing", nullptr, nullptr, 0, "", ""}, kShipped);
        fs::remove(missing.root() / "Data" / entry.path().filename());
        try {
            CheckWith(missing.root());
            ADD_FAILURE() << "the check passed without the table";
        } catch (const DataError& error) {
            EXPECT_EQ(error.table(), table) << error.what();
        }
    }
}

TEST_F(ShippedTablesTest, EachKindOfFaultNamesTheTableRowAndColumn) {
    for (const TableFault& fault : TableFaults()) {
        SCOPED_TRACE(fault.name);
        FaultyResources faulty(fault, kShipped);
        try {
            CheckWith(faulty.root());
            ADD_FAILURE() << "the check passed";
        } catch (const DataError& error) {
            EXPECT_EQ(error.table(), fault.table) << error.what();
            EXPECT_EQ(error.row(), fault.row == kLastRow ? faulty.lines() : fault.row) << error.what();
            EXPECT_EQ(error.column(), fault.column) << error.what();
            EXPECT_NE(error.reason().find(fault.reason), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace swerve::test
