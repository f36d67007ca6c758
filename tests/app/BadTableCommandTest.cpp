// The programs themselves on a faulty shipped table: the game and the simulator stop before the
// first screen with exit code 2 and one message naming the file, the row and the column; on the
// shipped tables the game runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TableFaults.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string errors;
};

struct Program {
    const char* name;
    const char* options;  // before the resources and the data folder
};
constexpr Program kGame{"swerve", "--headless --frames 1"};
constexpr Program kSimulator{"swerve-sim", "--matches 1"};

Outcome RunProgram(const FaultyResources& resources, const Program& program) {
    const fs::path log = resources.temp() / "stderr.txt";
    const std::string command = "'" SWERVE_BINARY_DIR "/" + std::string(program.name) + "' " + program.options +
                                " --resources '" + resources.root().string() + "' --data-dir '" +
                                (resources.temp() / "data").string() + "' >/dev/null 2>'" + log.string() + "'";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    outcome.errors = text.str();
    return outcome;
}

TEST(BadTableCommand, TheShippedTablesRun) {
    const FaultyResources shipped(TableFault{"none", nullptr, nullptr, 0, "", ""}, SWERVE_SOURCE_DIR "/resources");
    const Outcome outcome = RunProgram(shipped, kGame);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("table"), std::string::npos) << outcome.errors;
}

TEST(BadTableCommand, EachKindOfFaultStopsTheGameAndTheSimulatorWithExitCode2AndThePlace) {
    for (const TableFault& fault : TableFaults()) {
        const FaultyResources faulty(fault, SWERVE_SOURCE_DIR "/resources");
        for (const Program& program : {kGame, kSimulator}) {
            SCOPED_TRACE(std::string(fault.name) + ", " + program.name);
            const Outcome outcome = RunProgram(faulty, program);
            EXPECT_EQ(outcome.exitCode, 2) << outcome.errors;
            const std::string file = (faulty.root() / "Data" / (std::string(fault.table) + ".csv")).string();
            EXPECT_NE(outcome.errors.find(file), std::string::npos) << outcome.errors;
            const std::size_t row = fault.row == kLastRow ? faulty.lines() : fault.row;
            if (row > 0) {
                EXPECT_NE(outcome.errors.find("row " + std::to_string(row)), std::string::npos) << outcome.errors;
            }
            if (*fault.column) {
                EXPECT_NE(outcome.errors.find("column \"" + std::string(fault.column) + "\""), std::string::npos)
                    << outcome.errors;
            }
            // One message, before anything else is said or built.
            EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
        }
    }
}

}  // namespace
}  // namespace swerve::test
