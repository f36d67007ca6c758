// The local events file: whatever sits at its path, an event never blocks the game, and a file that
// cannot take events is reported once.
#include "platform/services/Analytics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/core/Log.h"
#include "support/TempDir.h"

namespace swerve {
namespace {

namespace fs = std::filesystem;

// Three events in a child process that a blocked call cannot hold for long (SIGALRM ends it);
// returns the number of warnings logged, or -1 when the child did not end by itself.
int WarningsForThreeEvents(const fs::path& file, const std::function<void()>& prepare = {}) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(5);
        if (prepare) prepare();
        int warnings = 0;
        Log::SetSink([&](LogLevel level, std::string_view) { warnings += level == LogLevel::Warning; });
        LocalAnalytics analytics(file);
        for (int i = 0; i < 3; ++i)
            analytics.LogEvent("ver1.0_ai_win", {{"win_cnt", int64_t{i}}, {"difficult", std::string("Hell")}});
        _exit(warnings);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class LocalAnalyticsTest : public ::testing::Test {
protected:
    test::TempDir temp_{"events"};
    fs::path dir_ = temp_.path();
};

TEST_F(LocalAnalyticsTest, ARegularFileGetsOneLinePerEvent) {
    const fs::path file = dir_ / "events.jsonl";
    EXPECT_EQ(WarningsForThreeEvents(file), 0);
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
        EXPECT_EQ(line.rfind("{\"name\":\"ver1.0_ai_win\"", 0), 0u) << line;
    }
    EXPECT_EQ(lines, 3);
}

TEST_F(LocalAnalyticsTest, WhatIsNotARegularFileIsRefusedWithoutBlockingAndReportedOnce) {
    const fs::path fifo = dir_ / "fifo.jsonl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const fs::path folder = dir_ / "folder.jsonl";
    fs::create_directory(folder);
    const struct {
        const char* name;
        fs::path file;
    } cases[] = {
        {"named pipe without a reader", fifo},
        {"directory", folder},
        {"full device", "/dev/full"},
        {"missing folder", dir_ / "no" / "events.jsonl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WarningsForThreeEvents(c.file), 1) << "-1: the event blocked the game";
    }
    // A pipe with a reader would take the events; they must not go there either.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WarningsForThreeEvents(fifo), 1);
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing reached the pipe";
    close(reader);
}

// A disk that fills up: the file size limit makes every write fail as a full disk would, without
// mounting anything. The failure is reported once and the file keeps whole lines only.
TEST_F(LocalAnalyticsTest, AFullDiskIsReportedOnceAndLeavesWholeLines) {
    const fs::path file = dir_ / "events.jsonl";
    { std::ofstream(file) << "{\"name\":\"earlier\"}\n"; }
    const auto before = fs::file_size(file);
    EXPECT_EQ(WarningsForThreeEvents(file,
                                     [&] {
                                         signal(SIGXFSZ, SIG_IGN);
                                         const rlimit limit{before + 10, before + 10};
                                         setrlimit(RLIMIT_FSIZE, &limit);
                                     }),
              1);
    EXPECT_EQ(fs::file_size(file), before);
}

}  // namespace
}  // namespace swerve
