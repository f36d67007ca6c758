// The game's room client against a cluster on loopback: a front door that holds no rooms and a
// room server, over a Redis of the test's own. The client is given only the front door; it follows
// the door's redirects to the room's server with the same callbacks a single server gives, and a
// refusal after a redirect is reported as the operation the game asked for.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "net/HostileServer.h"
#include "net/ServerProcess.h"
#include "net/TestPeer.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "protocol/GameCallTable.h"

namespace swerve::nettest {
namespace {

using namespace swerve::net;

// A Redis on a free loopback port, without persistence, stopped with the object.
class RedisProcess {
public:
    // On a free port, or on `port` (a restart).
    explicit RedisProcess(int port = 0) {
        std::random_device rd;
        for (int attempt = 0; attempt < 6 && !port_; ++attempt) {
            const int p = port ? port : 20000 + int(rd() % 40000);
            pid_ = fork();
            if (pid_ == 0) {
                const std::string text = std::to_string(p);
                execlp("redis-server", "redis-server", "--port", text.c_str(), "--bind", "127.0.0.1", "--save", "",
                       "--appendonly", "no", "--dir", "/tmp", "--loglevel", "warning", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100; ++i) {
                if (Cli("-p " + std::to_string(p) + " ping") == 0) {
                    port_ = p;
                    break;
                }
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // the port was taken
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!port_) Stop();
        }
        if (!port_)
            throw std::runtime_error(
                "redis-server did not start (Debian package redis-server; scripts/setup installs it)");
    }
    ~RedisProcess() { Stop(); }
    int port() const { return port_; }
    static int Cli(const std::string& args) { return std::system(("redis-cli " + args + " >/dev/null 2>&1").c_str()); }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Device : RoomCallbacks {
    explicit Device(uint16_t doorPort) : client(RoomClient::Of(engine)) {
        RoomClientSettings settings;
        settings.connectTimeout = 3.0;
        client.Setup(GameCallTable(), EnetTransport::Factory(ServerAddress{"127.0.0.1", doorPort}), settings);
        client.SetRedirects(EnetTransport::Redirects());
        client.gameVersion = "cluster-test";
        client.AddListener(*this);
        engine.RegisterScene("Lobby", [](Engine& e) {
            Object& o = e.CreateObject("MatchMgr");
            o.AddComponent<NetView>([](NetView& v) { v.sceneViewId = kMatchMgrViewId; });
        });
        engine.LoadScene("Lobby");
        engine.Frame();
    }
    void OnConnected() override { journal.push_back("connected"); }
    void OnDisconnected(DisconnectCause c) override {
        journal.push_back(std::string("disconnected: ") + DisconnectCauseName(c));
    }
    void OnCreatedRoom() override { journal.push_back("created " + client.CurrentRoom()->name); }
    void OnJoinedRoom() override { journal.push_back("joined " + client.CurrentRoom()->name); }
    void OnPlayerEnteredRoom(const NetPlayer&) override { journal.push_back("entered"); }
    void OnCreateRoomFailed(int32_t code, const std::string&) override {
        journal.push_back("create failed " + std::to_string(code));
    }
    void OnJoinRoomFailed(int32_t code, const std::string&) override {
        journal.push_back("join failed " + std::to_string(code));
    }
    void OnJoinRandomFailed(int32_t code, const std::string&) override {
        journal.push_back("random failed " + std::to_string(code));
    }
    bool Has(const std::string& line) const { return std::find(journal.begin(), journal.end(), line) != journal.end(); }

    Engine engine;
    RoomClient& client;
    std::vector<std::string> journal;
};

bool RunUntil(std::initializer_list<Device*> devices, const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        for (Device* d : devices) d->engine.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The servers have announced themselves once their first heartbeats are in.
void WaitForServers(const RedisProcess& redis, int n) {
    for (int i = 0; i < 100 && RedisProcess::Cli("-p " + std::to_string(redis.port()) +
                                                 " eval \"return redis.call('scard', "
                                                 "'swerve:servers') >= " +
                                                 std::to_string(n) + " and 0 or error('no')\" 0") != 0;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // And every server has read the others' entries with its next heartbeat (one a second).
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
}

TEST(RoomClientCluster, TheGameGivenOnlyTheFrontDoorMeetsOnTheRoomServer) {
    RedisProcess redis;
    const std::string directory = "127.0.0.1:" + std::to_string(redis.port());
    ServerProcess rooms({"--directory", directory, "--server-id", "rooms"});
    // A server's clock counts from its start: a second apart, the two clocks tell apart by far
    // more than two clients' estimates of one clock differ on a loaded machine.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ServerProcess door({"--directory", directory, "--server-id", "door", "--front-door"});
    WaitForServers(redis, 2);

    Device a(door.port()), b(door.port());
    ASSERT_TRUE(a.client.Connect());
    ASSERT_TRUE(b.client.Connect());
    ASSERT_TRUE(RunUntil(
        {&a, &b}, [&] { return a.client.IsReady() && b.client.IsReady(); }, 5));

    // A private room: created on the room server, found there by its code through the door.
    ASSERT_TRUE(a.client.CreateRoom("4321", {2, false}));
    ASSERT_TRUE(RunUntil(
        {&a, &b}, [&] { return a.client.InRoom(); }, 5));
    ASSERT_TRUE(b.client.JoinRoom("4321"));
    ASSERT_TRUE(RunUntil(
        {&a, &b}, [&] { return b.client.InRoom() && a.Has("entered"); }, 5));
    EXPECT_EQ(a.journal, (std::vector<std::string>{"connected", "created 4321", "joined 4321", "entered"}));
    EXPECT_EQ(b.journal, (std::vector<std::string>{"connected", "joined 4321"}));
    EXPECT_EQ(rooms.Status()["rooms"], 1);
    EXPECT_EQ(door.Status()["rooms"], 0);
    // The clock is the room server's, taken again after the redirect.
    RunUntil(
        {&a, &b}, [] { return false; }, 0.3);
    EXPECT_LT(std::abs(a.client.Time() - b.client.Time()), 0.1);

    // Refusals after a redirect and without one, each as the operation the game asked for.
    Device c(door.port()), d(door.port());
    ASSERT_TRUE(c.client.Connect());
    ASSERT_TRUE(d.client.Connect());
    ASSERT_TRUE(RunUntil(
        {&a, &b, &c, &d}, [&] { return c.client.IsReady() && d.client.IsReady(); }, 5));
    ASSERT_TRUE(c.client.JoinRoom("0000"));
    ASSERT_TRUE(c.client.JoinRandomRoom() == false);  // one operation at a time
    ASSERT_TRUE(RunUntil(
        {&a, &b, &c, &d}, [&] { return c.Has("join failed 32758"); }, 5));
    ASSERT_TRUE(c.client.CreateRoom("4321", {2, true}));  // the code is held by the room server's room
    ASSERT_TRUE(RunUntil(
        {&a, &b, &c, &d}, [&] { return c.Has("create failed 32766"); }, 5));
    ASSERT_TRUE(c.client.JoinRandomRoom());  // the private room is not in the queue
    ASSERT_TRUE(RunUntil(
        {&a, &b, &c, &d}, [&] { return c.Has("random failed 32760"); }, 5));

    // A random room: created through the door, joined at random through the door.
    ASSERT_TRUE(c.client.CreateRoom("0777", {2, true}));
    ASSERT_TRUE(RunUntil(
        {&a, &b, &c, &d}, [&] { return c.client.InRoom(); }, 5));
    ASSERT_TRUE(d.client.JoinRandomRoom());
    ASSERT_TRUE(RunUntil(
        {&a, &b, &c, &d}, [&] { return d.client.InRoom() && c.Has("entered"); }, 5));
    EXPECT_TRUE(d.Has("joined 0777"));
    EXPECT_EQ(rooms.Status()["rooms"], 2);

    // The room server goes: its players hear it, as from a single server.
    EXPECT_EQ(rooms.Stop(), 0);
    ASSERT_TRUE(RunUntil(
        {&a, &b, &c, &d}, [&] { return !a.client.IsConnected() && !d.client.IsConnected(); }, 5));
    RunUntil(
        {&a, &b, &c, &d}, [] { return false; }, 0.1);
    EXPECT_EQ(a.journal.back(), "disconnected: server shutdown");
    EXPECT_EQ(d.journal.back(), "disconnected: server shutdown");
}

// A guesser of private codes gains nothing by spreading its guesses over servers: the failed-join
// budget of an address is the directory's, shared by all of them.
TEST(RoomClientCluster, GuessingCodesIsLimitedAcrossServers) {
    RedisProcess redis;
    const std::string directory = "127.0.0.1:" + std::to_string(redis.port());
    ServerProcess rooms({"--directory", directory, "--server-id", "rooms"});
    ServerProcess door({"--directory", directory, "--server-id", "door", "--front-door"});
    WaitForServers(redis, 2);
    TestPeer atDoor(door.port(), "guess");
    auto refusal = [](TestPeer& p, const std::string& name) {
        p.Send(JoinRoomMsg{name});
        auto f = p.WaitFor<OpFailedMsg>();
        return f ? f->code : 0;
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(refusal(atDoor, "000" + std::to_string(i)), code::kNoSuchRoom) << i;
    EXPECT_EQ(refusal(atDoor, "0005"), code::kRateLimited);
    TestPeer atRooms(rooms.port(), "guess");
    EXPECT_EQ(refusal(atRooms, "0006"), code::kRateLimited);
}

// Without its directory a server decides nothing that must be decided once: creations and joins
// that need the directory are refused, and the rooms it holds play on.
TEST(RoomClientCluster, WithTheDirectoryGoneRoomsAreRefusedNotDecidedTwice) {
    RedisProcess redis;
    const std::string directory = "127.0.0.1:" + std::to_string(redis.port());
    ServerProcess rooms({"--directory", directory, "--server-id", "rooms"});
    WaitForServers(redis, 1);
    TestPeer host(rooms.port(), "gone");
    host.Send(CreateRoomMsg{"4321", 2, false});
    ASSERT_TRUE(host.WaitFor<JoinedMsg>());
    redis.Stop();
    TestPeer other(rooms.port(), "gone");
    other.Send(CreateRoomMsg{"1111", 2, false});
    auto refused = other.WaitFor<OpFailedMsg>({}, 5.0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, code::kServerFull);
    EXPECT_EQ(refused->message, "the room directory is unreachable");
    other.Send(JoinRandomMsg{});
    refused = other.WaitFor<OpFailedMsg>({}, 5.0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, code::kServerFull);
    // The room it holds takes its second player without the directory.
    other.Send(JoinRoomMsg{"4321"});
    EXPECT_TRUE(other.WaitFor<JoinedMsg>());
    EXPECT_TRUE(host.WaitFor<PlayerEnteredMsg>());
    // A directory that comes back empty learns the server's rooms again before anything new.
    const int port = redis.port();
    RedisProcess again(port);
    const std::string held =
        "redis-cli -p " + std::to_string(port) + " get swerve:room:4:gone:4321 | grep -q '^rooms#'";
    bool claimed = false;
    for (int i = 0; i < 100 && !claimed; ++i) {
        claimed = std::system(held.c_str()) == 0;
        if (!claimed) TestPeer::PumpUntil([] { return false; }, 0.05);
    }
    EXPECT_TRUE(claimed);
}

// A server that sends the game from server to server, or to nowhere, ends in the operation's
// failure, not in a loop or a hang.
TEST(RoomClientCluster, RedirectLoopsAndBadAddressesEndInAFailure) {
    struct Case {
        const char* what;
        std::string to;
    };
    for (const Case& c : {Case{"a redirect to itself, for ever", ""}, Case{"a redirect to no address", "nowhere"},
                          Case{"a redirect to port 0", "127.0.0.1:0"}}) {
        SCOPED_TRACE(c.what);
        HostileServer hostile(HostileServer::After::Redirect, 15, c.to);
        Device d(hostile.port());
        ASSERT_TRUE(d.client.Connect());
        ASSERT_TRUE(RunUntil(
            {&d}, [&] { return d.client.IsReady(); }, 5));
        ASSERT_TRUE(d.client.CreateRoom("1234", {2, false}));
        ASSERT_TRUE(RunUntil(
            {&d}, [&] { return d.Has("create failed 32762"); }, 8));
        EXPECT_FALSE(d.client.InRoom());
    }
}

}  // namespace
}  // namespace swerve::nettest
