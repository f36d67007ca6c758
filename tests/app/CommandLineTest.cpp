// Both programs' command lines, through the programs themselves: a bad argument exits 2 with a
// message naming it, whichever program reads it; a second game on a data folder in use exits 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/prefs/DataDirLock.h"
#include "support/TempDir.h"

// POSIX leaves this declaration to the program; RunProgram passes it to posix_spawn so that the
// child inherits the test's environment.
extern char** environ;

namespace swerve::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    // Stays -1 when the program could not be spawned or waited for, or was ended by a signal, so
    // such a run matches neither the 0 nor the 2 the tests expect.
    int exitCode = -1;
    std::string err;
};

// Runs program (swerve or swerve-sim from the build) with args in the folder cwd; stdout is dropped.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
    // The log lies in cwd itself, so cwd must exist and be writable, and two runs at once in one
    // folder would overwrite each other's log.
    const fs::path errFile = cwd / ".stderr";
    // argv[0] doubles as the path to spawn. No shell is involved, so arguments with spaces or
    // quotes reach the program unchanged.
    std::vector<std::string> argv = {std::string(SWERVE_BINARY_DIR) + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    pointers.reserve(argv.size());
    // The pointers refer to the strings' own buffers, so argv must not change from here until the
    // spawn; the null pointer after them marks the end of the list.
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder changes in the child alone, before the opens below, as actions run in the order
    // they were added. A relative errFile would therefore be looked up from the new folder: pass
    // an absolute cwd.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) == 0) {
        int status = 0;
        // Waiting comes before reading, so the log is complete. As stderr goes to a file and not a
        // pipe, a long message cannot block the child meanwhile.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errFile);
    outcome.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(errFile);
    return outcome;
}

TEST(CommandLine, BadArgumentsExitTwoWithAMessageInBothPrograms) {
    const TempDir temp("cli");
    const fs::path file = temp / "a-file";
    // The unnamed stream closes at the end of this statement, so the file is on disk before the
    // first program runs.
    std::ofstream(file) << "not a folder";
    const std::string data = (temp / "data").string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;  // a part of the message
    } cases[] = {
        {"an option name taken as a value", {"--data-dir", "--frames", "5"}, "--data-dir needs a folder"},
        {"a value missing at the end", {"--seed"}, "--seed needs"},
        {"unknown option", {"--bogus"}, "--bogus"},
        {"help with a bad argument", {"--help", "--bogus"}, "--bogus"},
        {"a stray word", {"frames"}, "frames"},
        {"a value given to a flag", {"--help=yes"}, "--help takes no value"},
        {"a bad number", {"--seed", "12x"}, "--seed"},
        {"a data folder that is a file", {"--data-dir", file.string(), "--seed", "1"}, "a-file"},
        {"a resources folder that is a file", {"--data-dir", data, "--resources", file.string()}, "a-file"},
    };
    for (const char* program : {"swerve", "swerve-sim"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program) + ": " + c.name);
            // A copy, because the table is const and serves both programs, while only swerve gets
            // the extra argument in front.
            std::vector<std::string> args = c.args;
            // Keep the game from opening a window or playing for long if it got past the line.
            if (std::string(program) == "swerve") args.insert(args.begin(), "--headless");
            const Outcome outcome = RunProgram(program, args, temp.path());
            EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
            EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
            EXPECT_NE(outcome.err.find(program), std::string::npos) << outcome.err;
        }
        // Programs run inside temp, so a relative folder name would land there. Had the first
        // case's "--frames" been taken as the value of --data-dir, a folder of that name could
        // show up here.
        EXPECT_FALSE(fs::exists(temp / "--frames")) << program << " made a folder of an option's name";
    }
}

// Runs the parser in this process. One CommandLine serves all three Parse calls, and the captured
// variables keep their values from one call to the next.
TEST(CommandLine, AValueThatStartsWithDashesNeedsTheEqualsForm) {
    std::string dataDir;
    bool json = false;
    CommandLine line;
    line.Flag({"--json"}, [&] { json = true; });
    // The handler accepts whatever it is given, so a refusal could come only from the parser's own
    // rules.
    line.Value({"--data-dir"}, "a folder", [&](const std::string& v) -> std::optional<std::string> {
        dataDir = v;
        return std::nullopt;
    });
    EXPECT_EQ(line.Parse({"--data-dir=--odd", "--json"}), std::nullopt);
    EXPECT_EQ(dataDir, "--odd");
    EXPECT_TRUE(json);
    EXPECT_EQ(line.Parse({"--data-dir", "-single-dash"}), std::nullopt) << "one dash is a value";
    EXPECT_EQ(dataDir, "-single-dash");
    // dataDir still holds "-single-dash" from the call before, so the check after this one also
    // shows that the handler ran again.
    EXPECT_EQ(line.Parse({"--data-dir="}), std::nullopt) << "an empty value is the option's to judge";
    EXPECT_EQ(dataDir, "");
}

TEST(CommandLine, ASecondGameOnADataFolderInUseSaysSoAndExitsTwo) {
    const TempDir temp("lock");
    const fs::path data = temp / "data";
    fs::create_directory(data);
    {
        DataDirLock held = DataDirLock::Acquire(data);
        // Stops the test here if the lock was not obtained, since the refusals below would then
        // prove nothing.
        ASSERT_TRUE(held.held());
        // A second Acquire is refused even within the process that holds the lock, not just from
        // another one.
        EXPECT_THROW(DataDirLock::Acquire(data), DataDirInUse);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"swerve", "--headless", "--frames", "1", "--data-dir", data.string()},
              std::vector<std::string>{"swerve-sim", "--matches", "1", "--data-dir", data.string()}}) {
            SCOPED_TRACE(args[0]);
            // The first element picks the program and the rest become its arguments; the test
            // keeps holding the lock while the child runs.
            const Outcome outcome =
                RunProgram(args[0], std::vector<std::string>(args.begin() + 1, args.end()), temp.path());
            EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
            EXPECT_NE(outcome.err.find("in use"), std::string::npos) << outcome.err;
            EXPECT_NE(outcome.err.find(data.string()), std::string::npos) << outcome.err;
        }
    }
    // Released with its holder: the next game starts.
    EXPECT_TRUE(DataDirLock::Acquire(data).held());
    // The lock taken in the check above was a temporary, gone by the end of that statement, so it
    // does not stand in this run's way.
    const Outcome outcome =
        RunProgram("swerve", {"--headless", "--frames", "1", "--data-dir", data.string()}, temp.path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

}  // namespace
}  // namespace swerve::test
