// A modified guest against a real host: a swerve-sim player hosts a private room on a real
// swerve-server, and the guest is a bare protocol client (TestPeer) that plays the start
// handshake by the book and then sends what no honest game sends. The host's device decides.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "net/ServerProcess.h"
#include "net/TestPeer.h"
#include "protocol/GameCallTable.h"

namespace swerve::nettest {
namespace {

uint8_t Call(const char* name) { return *GameCallTable().FindCall(name); }

RpcMsg MakeCall(const char* name, int32_t viewId, NetArgs args) {
    const CallRow& row = *GameCallTable().Call(Call(name));
    return RpcMsg{0, 0, viewId, Call(name), static_cast<uint8_t>(row.target), std::move(args)};
}

// A swerve-sim --online player in the background, its standard output in a file; killed whatever
// happens.
class SimProcess {
public:
    SimProcess(uint16_t port, std::vector<std::string> args) {
        static int counter = 0;
        const std::string base =
            std::string(SWERVE_BINARY_DIR) + "/hostile-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        out_ = base + ".out";
        dataDir_ = base + ".data";
        contacts_ = base + ".contacts";
        std::vector<std::string> all = {std::string(SWERVE_BINARY_DIR) + "/swerve-sim",
                                        "--online",
                                        "--server",
                                        "127.0.0.1:" + std::to_string(port),
                                        "--data-dir",
                                        dataDir_,
                                        "--contacts",
                                        contacts_};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            const int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            std::vector<char*> argv;
            argv.reserve(all.size());
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::string rm = "rm -rf '" + dataDir_ + "' '" + out_ + "' '" + contacts_ + "'";
        if (std::system(rm.c_str()) != 0) {
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Every line of its output so far.
    std::vector<std::string> Lines() const {
        std::ifstream in(out_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::optional<std::string> LineWith(const std::string& key) const {
        for (const std::string& l : Lines()) {
            if (l.find("\"" + key + "\"") != std::string::npos) return l;
        }
        return std::nullopt;
    }
    const std::string& contacts() const { return contacts_; }

private:
    pid_t pid_ = -1;
    std::string out_, dataDir_, contacts_;
};

int Field(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size() + 3);
}

// The hostile guest: joins with the code, starts the game and loads as the game does, makes its
// racket, and from then on forges. Every call below is one the server's table lets any member send.
TEST(HostileGuest, TheHostDecidesWhatAForgingGuestWouldTakeAndTheMatchEndsOnPoints) {
    ServerProcess server;
    // A tracker host returns every ball, so every point of this match is one the guest lets by.
    SimProcess host(server.port(), {"--player", "tracker", "--room", "create-private"});
    std::string code;
    for (int i = 0; i < 200 && code.empty(); ++i) {
        if (auto l = host.LineWith("room")) code = l->substr(l->find(":\"") + 2, 4);
        usleep(50000);
    }
    ASSERT_EQ(code.size(), 4u) << "the host showed no code";

    TestPeer guest(server.port(), SWERVE_GAME_VERSION);
    ASSERT_GT(guest.Join(code), 0) << "the guest could not join the host's room with its code";
    guest.Send(PingMsg{0.0});
    auto pong = guest.WaitFor<PongMsg>();
    ASSERT_TRUE(pong);
    const auto t0 = std::chrono::steady_clock::now();
    const double server0 = pong->serverTime;
    const auto serverNow = [&] {
        return server0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };

    guest.Send(MakeCall("RPCStartGame", kMatchMgrViewId, {}));
    guest.Send(MakeCall("RPCSetProfile", kMatchMgrViewId, {std::string("Mallory"), int32_t{0}}));
    // The host's match screen has loaded; its racket comes once both have.
    ASSERT_TRUE(guest.WaitFor<RpcMsg>([](const RpcMsg& m) { return m.callId == Call("RPCLoadComplete"); }, 20))
        << "the host never loaded";
    guest.Send(MakeCall("RPCLoadComplete", kGameCtrlViewId, {}));
    auto hostRacket =
        guest.WaitFor<InstantiateMsg>([](const InstantiateMsg& m) { return m.templateName == "Racket"; }, 10);
    ASSERT_TRUE(hostRacket) << "the host made no racket";
    const int32_t myRacket = guest.actor * kViewsPerActor + 1;
    const Vec3 myEnd(0, 0, -hostRacket->position.z);
    guest.Send(InstantiateMsg{0, 0, myRacket, "Racket", myEnd, {0, 0, 0, 1}});
    guest.Send(MakeCall("RPCFindEnemyRacket", kGameCtrlViewId, {}));

    // From here on: each tick flings the racket (a velocity of 100, a send time 30 s old), and
    // each ball is claimed hit into the host's own end, at z = -7.6 and at 1e30.
    int32_t ball = 0;
    int forged = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!host.LineWith("match") && std::chrono::steady_clock::now() < until) {
        TestPeer::PumpFor(0.05);
        for (auto& r : guest.inbox()) {
            if (auto* m = std::get_if<InstantiateMsg>(&r.message); m && m->templateName == "MultiBall")
                ball = m->viewId;
        }
        guest.inbox().clear();
        guest.Send(StreamMsg{0, myRacket, serverNow() - 30, {Vec3(50, 50, 0), Vec3(100, 100, 100)}});
        if (ball && ++forged % 4 == 0) {
            for (float z : {-7.6f, 1e30f}) {
                guest.Send(MakeCall("RPCRacketHit", ball,
                                    {Vec3(0, 0, myEnd.z), Vec3(0, 0, z), Vec3(0, 0, -25), 25.0, int32_t(forged),
                                     serverNow(), Vec3(2, 2, 0)}));
            }
        }
    }
    const auto line = host.LineWith("match");
    ASSERT_TRUE(line) << "the host's match did not end within 120 s: the guest stalled it";
    EXPECT_NE(line->find("\"outcome\":\"win\""), std::string::npos) << *line;
    EXPECT_EQ(Field(*line, "pointsFor"), 3) << "the host won on points: " << *line;
    EXPECT_EQ(Field(*line, "pointsAgainst"), 0) << "no forged hit took a point from the host: " << *line;
    EXPECT_EQ(Field(*line, "otherCurves"), 0) << "no forged curve bent the host's ball";
    EXPECT_FALSE(guest.disconnected()) << "every forgery is a call the table allows; nothing struck the guest out";

    // The host's ball never left the stage: a flung racket's serve would have put it at x in the
    // tens of thousands.
    std::ifstream contacts(host.contacts());
    int steps = 0;
    float worst = 0;
    std::string worstLine;
    for (std::string l; std::getline(contacts, l);) {
        const auto at = l.find("\"p\":[");
        if (at == std::string::npos) continue;
        std::istringstream in(l.substr(at + 5));
        float x = 0, y = 0, z = 0;
        char comma;
        in >> x >> comma >> y >> comma >> z;
        const float out = std::max({std::fabs(x) - 1.9f, std::fabs(y) - 2.9f, std::fabs(z) - 9.5f});
        if (out > worst) worstLine = l;
        worst = std::max(worst, out);
        ++steps;
    }
    EXPECT_GT(steps, 100);
    EXPECT_LE(worst, 0.01f) << "the host's ball left the stage: " << worstLine;
}

// A guest that asks the host for its delay far more often than the game does (under its own
// message limit): the server passes on no more than a few a second and charges the asker, who is
// struck out for flooding; the host never is.
TEST(HostileGuest, PingsAskedOfTheHostCostTheAskerAndNeverTheHost) {
    ServerProcess server;
    TestPeer host(server.port()), guest(server.port());
    host.Create("pings");
    guest.Join("pings");
    ASSERT_TRUE(host.WaitFor<PlayerEnteredMsg>());
    const int32_t ball = host.actor * kViewsPerActor + 1;
    host.Send(InstantiateMsg{0, 0, ball, "MultiBall", Vec3(0, 0, 0), {0, 0, 0, 1}});
    ASSERT_TRUE(guest.WaitFor<InstantiateMsg>());
    // 120 a second, under the guest's own message limit, for five seconds.
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5) && !guest.disconnected()) {
        for (int i = 0; i < 6; ++i) guest.Send(MakeCall("RPCGetPing", ball, {double(sent++)}));
        TestPeer::PumpFor(0.05);
    }
    TestPeer::PumpFor(0.3);
    int reached = 0;
    for (auto& r : host.inbox()) {
        if (auto* m = std::get_if<RpcMsg>(&r.message); m && m->callId == Call("RPCGetPing")) ++reached;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(sent, 200);
    EXPECT_LE(reached, 6 + 3 * took + 1) << "of " << sent << " pings in " << took << " s";
    EXPECT_GT(reached, 0);
    EXPECT_TRUE(guest.disconnected());
    EXPECT_EQ(guest.disconnectData(), uint32_t(DisconnectReason::Flood));
    EXPECT_FALSE(host.disconnected());
    EXPECT_GE(server.Status()["flood"], 200);
}

}  // namespace
}  // namespace swerve::nettest
