// swerve-sim --online against room servers that cannot be used, and one that dies in the middle of
// a match: a definite failure ends the run within a few seconds of the lobby's notice, naming it,
// with exit 1; an aborted match is told apart from a played one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "net/HostileServer.h"
#include "net/ServerProcess.h"

namespace swerve::nettest {
namespace {

struct SimRun {
    int exitCode = -1;
    double seconds = 0;
    std::string out;
};

// One swerve-sim --online run, bounded by `timeout` wall seconds; onLine sees the output so far
// after each line.
SimRun RunSim(const std::string& args, double timeout,
              const std::function<void(const std::string&)>& onLine = nullptr) {
    const std::string command =
        "timeout " + std::to_string(int(timeout)) + " '" SWERVE_BINARY_DIR "/swerve-sim' --online " + args + " 2>&1";
    SimRun run;
    const auto start = std::chrono::steady_clock::now();
    FILE* out = popen(command.c_str(), "r");
    if (!out) return run;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        run.out += line;
        if (onLine) onLine(run.out);
    }
    const int status = pclose(out);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

TEST(SimOnlineExit, AServerThatCannotBeUsedEndsTheRunWithinSecondsOfTheNotice) {
    uint16_t nothing = 0;
    {
        ServerProcess probe;
        nothing = probe.port();
    }
    HostileServer mute(HostileServer::After::Mute, 60);
    HostileServer refuse(HostileServer::After::Refuse, 60);
    HostileServer silent(HostileServer::After::Silence, 60);
    struct Case {
        const char* name;
        uint16_t port;
    };
    const Case cases[] = {
        {"nothing listening", nothing},
        {"no answer to the hello", mute.port()},
        {"refused at once", refuse.port()},
        {"welcomed, but no answer to the room request", silent.port()},
    };
    std::vector<std::future<void>> runs;
    for (const Case& c : cases) {
        runs.push_back(std::async(std::launch::async, [c] {
            const SimRun run = RunSim("--room random --server 127.0.0.1:" + std::to_string(c.port), 120);
            EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.out;
            EXPECT_NE(run.out.find("{\"notice\":\"Cannot reach the game server\"}"), std::string::npos)
                << c.name << "\n"
                << run.out;
            EXPECT_NE(run.out.find("matchmaking failed: Cannot reach the game server"), std::string::npos)
                << c.name << "\n"
                << run.out;
            // The notice comes within the connect or request time-out (10 s); the run ends with it.
            EXPECT_LT(run.seconds, 25) << c.name << "\n" << run.out;
        }));
    }
    for (auto& r : runs) r.get();
}

// Two players in a private room through a real server that is then stopped (SIGTERM) or killed
// (SIGKILL) while they play: neither reports a played match.
TEST(SimOnlineExit, AMatchWhoseServerDiesIsReportedAsAborted) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        ServerProcess server;
        const std::string where = " --server 127.0.0.1:" + std::to_string(server.port());
        std::promise<std::string> code;
        auto codeReady = code.get_future();
        auto creator = std::async(std::launch::async, [&] {
            bool told = false;
            return RunSim("--room create-private" + where, 90, [&](const std::string& out) {
                const auto at = out.find("{\"room\":\"");
                if (!told && at != std::string::npos) {
                    told = true;
                    code.set_value(out.substr(at + 9, 4));
                }
            });
        });
        ASSERT_EQ(codeReady.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const std::string room = codeReady.get();
        auto friendRun = std::async(std::launch::async, [&] { return RunSim("--room join " + room + where, 90); });
        // Both match screens are up a second or two after the friend joins; two good bots may
        // rally for minutes, so the server goes at a set time after the join, inside the match.
        bool joined = false;
        for (int i = 0; i < 300 && !joined; ++i) {
            joined = server.Log().find("as actor 2") != std::string::npos;
            if (!joined) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(joined) << server.Log();
        std::this_thread::sleep_for(std::chrono::seconds(6));
        kill(server.pid(), signal);
        const SimRun joiner = friendRun.get();
        const SimRun made = creator.get();
        for (const SimRun* run : {&made, &joiner}) {
            EXPECT_NE(run->exitCode, 0) << run->out;
            EXPECT_EQ(run->out.find("\"outcome\":\"win\""), std::string::npos) << run->out;
            EXPECT_EQ(run->out.find("\"outcome\":\"defeat\""), std::string::npos) << run->out;
            EXPECT_NE(run->out.find("\"outcome\":\"aborted\""), std::string::npos) << run->out;
        }
    }
}

}  // namespace
}  // namespace swerve::nettest
