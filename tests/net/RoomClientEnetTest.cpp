// The room client over its real transport against a real swerve-server on loopback: two engines
// meet in a room and call each other, a server that stops closes both with its reason, and an
// address where nothing answers ends in a connect timeout.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "net/HostileServer.h"
#include "net/ServerProcess.h"
#include "platform/core/Log.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "protocol/GameCallTable.h"
#include "protocol/Messages.h"

namespace swerve::nettest {
namespace {

using namespace swerve::net;

// Each test runs its engines on the test thread: the server is a separate helper, and nothing in a
// device moves until RunUntil, or a test's own loop, calls Frame. EnetDevice ties an engine to its
// room client and a one-object lobby, and writes every callback it overrides, and every profile
// call ProfileProbe receives, into one journal. The tests wait on client state or on journal
// lines, then compare the journal, so the order of events is checked as well as their presence.
// Connect must come first, and a room request waits until IsReady.
class ProfileProbe : public ComponentT<ProfileProbe> {
public:
    // Borrowed from the device and set by the initializer passed to AddComponent; RPCSetProfile
    // uses it without a null check.
    std::vector<std::string>* journal = nullptr;
    void Awake() override {
        // The view is looked up on the same object, so the scene has to add NetView before this
        // probe.
        object().GetComponent<NetView>()->Bind("RPCSetProfile", this, &ProfileProbe::RPCSetProfile);
    }
    void RPCSetProfile(const std::string& nickname, int32_t flag) {
        journal->push_back("profile " + nickname + " " + std::to_string(flag));
    }
};

struct EnetDevice : RoomCallbacks {
    explicit EnetDevice(uint16_t port) : client(RoomClient::Of(engine)) {
        RoomClientSettings settings;
        // Short enough that the test with no server sees the timeout well inside its 8 second
        // wait.
        settings.connectTimeout = 3.0;
        client.Setup(GameCallTable(), EnetTransport::Factory(ServerAddress{"127.0.0.1", port}), settings);
        client.AddListener(*this);
        engine.RegisterScene("Lobby", [this](Engine& e) {
            Object& o = e.CreateObject("MatchMgr");
            // The fixed scene view id is the same on each device, so a call made on one device's
            // lobby view finds its counterpart on the other.
            o.AddComponent<NetView>([](NetView& v) { v.sceneViewId = kMatchMgrViewId; });
            o.AddComponent<ProfileProbe>([this](ProfileProbe& p) { p.journal = &journal; });
        });
        engine.LoadScene("Lobby");
        engine.Frame();
    }
    void OnConnected() override { journal.push_back("connected"); }
    void OnDisconnected(DisconnectCause c) override {
        journal.push_back(std::string("disconnected: ") + DisconnectCauseName(c));
    }
    void OnCreatedRoom() override { journal.push_back("created"); }
    void OnJoinedRoom() override { journal.push_back("joined"); }
    void OnPlayerEnteredRoom(const NetPlayer&) override { journal.push_back("entered"); }
    bool Has(const std::string& line) const { return std::find(journal.begin(), journal.end(), line) != journal.end(); }
    NetView* Lobby() { return engine.FindObjectOfType<NetView>(); }

    Engine engine;  // on the system's clock: this is real time
    // Declared after engine because members are built in declaration order and RoomClient::Of
    // needs a finished engine.
    RoomClient& client;
    std::vector<std::string> journal;
};

// Frames of every device, about 200 a second, until `done` or `seconds` pass.
bool RunUntil(std::initializer_list<EnetDevice*> devices, const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running a frame.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        for (EnetDevice* d : devices) d->engine.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(RoomClientEnet, TwoEnginesMeetThroughARealServerAndHearItStop) {
    ServerProcess server;
    auto a = std::make_unique<EnetDevice>(server.port());
    auto b = std::make_unique<EnetDevice>(server.port());
    a->client.gameVersion = b->client.gameVersion = "enet-test";
    ASSERT_TRUE(a->client.Connect());
    ASSERT_TRUE(b->client.Connect());
    ASSERT_TRUE(RunUntil(
        {a.get(), b.get()}, [&] { return a->client.IsReady() && b->client.IsReady(); }, 5));
    ASSERT_TRUE(a->client.CreateRoom("4321", {2, false}));
    ASSERT_TRUE(RunUntil(
        {a.get(), b.get()}, [&] { return a->client.InRoom(); }, 5));
    ASSERT_TRUE(b->client.JoinRoom("4321"));
    // The two clients learn of the join separately. Waiting only for b could leave a's journal one
    // line short of the comparison below.
    ASSERT_TRUE(RunUntil(
        {a.get(), b.get()}, [&] { return b->client.InRoom() && a->Has("entered"); }, 5));
    EXPECT_EQ(a->journal, (std::vector<std::string>{"connected", "created", "joined", "entered"}));
    // The sender is left out of Others, so only a's probe writes this: "Bo" and 3 become "profile
    // Bo 3".
    ASSERT_TRUE(b->Lobby()->RPC("RPCSetProfile", CallTarget::Others, "Bo", 3));
    ASSERT_TRUE(RunUntil(
        {a.get(), b.get()}, [&] { return a->Has("profile Bo 3"); }, 5));
    // Above zero only once a round trip has been measured.
    EXPECT_GT(a->client.serverClock().BestRoundTrip(), 0.0);
    EXPECT_LT(std::abs(a->client.Time() - b->client.Time()), 0.01);

    EXPECT_EQ(server.Stop(), 0);
    ASSERT_TRUE(RunUntil(
        {a.get(), b.get()}, [&] { return !a->client.IsConnected() && !b->client.IsConnected(); }, 5));
    // The condition is never true, so this just runs frames for 0.1 s and its result is ignored. A
    // disconnect callback still due gets its turn, and a stray line after it would show up in
    // back().
    RunUntil(
        {a.get(), b.get()}, [] { return false; }, 0.1);
    EXPECT_EQ(a->journal.back(), "disconnected: server shutdown");
    EXPECT_EQ(b->journal.back(), "disconnected: server shutdown");
    // Engines stack as the current one, so the last made is destroyed first.
    b.reset();
    a.reset();
}

// The terminal that started the server closes: SIGHUP stops it as SIGTERM does, telling its
// players, instead of killing it without a word.
TEST(RoomClientEnet, AServerHungUpOnTellsItsPlayersAndExitsCleanly) {
    ServerProcess server;
    EnetDevice d(server.port());
    ASSERT_TRUE(d.client.Connect());
    ASSERT_TRUE(RunUntil(
        {&d}, [&] { return d.client.IsReady(); }, 5));
    EXPECT_EQ(server.Stop(SIGHUP), 0);
    ASSERT_TRUE(RunUntil(
        {&d}, [&] { return !d.client.IsConnected(); }, 5));
    RunUntil(
        {&d}, [] { return false; }, 0.1);
    EXPECT_EQ(d.journal.back(), "disconnected: server shutdown");
}

TEST(RoomClientEnet, NothingAnsweringEndsInAConnectTimeout) {
    // A port that was just free: nothing listens there.
    uint16_t port = 0;
    {
        // Lives only for this block: the port number is copied out, and the server is gone before
        // the device tries it.
        ServerProcess probe;
        port = probe.port();
    }
    EnetDevice d(port);
    ASSERT_TRUE(d.client.Connect());
    ASSERT_TRUE(RunUntil(
        {&d}, [&] { return !d.journal.empty(); }, 8));
    // Comparing the whole journal also proves that "connected" was never raised.
    EXPECT_EQ(d.journal, std::vector<std::string>{"disconnected: connect timeout"});
}

// Replaces the log sink for its own lifetime and puts the former one back at the end. The sink
// captures this object's address, so it must stay where it was built.
struct LogLines {
    LogLines() {
        previous = Log::SetSink([this](LogLevel, std::string_view text) {
            // Guards lines against a log call from another thread while Count reads them.
            std::lock_guard lock(mutex);
            lines.emplace_back(text);
        });
    }
    ~LogLines() { Log::SetSink(previous); }
    // Counts lines that contain the text, not occurrences: a line holding it twice counts once.
    int Count(const std::string& part) {
        std::lock_guard lock(mutex);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    Log::Sink previous;
};

TEST(RoomClientEnet, AServerThatKeepsSendingJunkIsLeftAndLoggedOnce) {
    HostileServer server(HostileServer::After::Junk, 20);
    ASSERT_GT(server.port(), 0);
    // Made before the device, so it is destroyed after it and still catches what the device logs
    // while closing.
    LogLines log;
    EnetDevice d(server.port());
    ASSERT_TRUE(d.client.Connect());
    ASSERT_TRUE(RunUntil(
        {&d}, [&] { return d.Has("connected"); }, 5));
    ASSERT_TRUE(RunUntil(
        {&d}, [&] { return d.Has(std::string("disconnected: ") + DisconnectCauseName(DisconnectCause::Malformed)); },
        5))
        << "a server that keeps sending junk is left";
    EXPECT_EQ(log.Count("dropped"), 1);
    EXPECT_EQ(log.Count("leaving it"), 1);
}

TEST(RoomClientEnet, ARoomRequestThatIsNeverAnsweredEndsAsAnUnreachableServer) {
    HostileServer server(HostileServer::After::Silence, 20);
    ASSERT_GT(server.port(), 0);
    EnetDevice d(server.port());
    // Changed after Setup but before the request; one second fits well within the 4 second wait
    // below.
    d.client.settings().roomRequestTimeout = 1.0;
    ASSERT_TRUE(d.client.Connect());
    ASSERT_TRUE(RunUntil(
        {&d}, [&] { return d.client.IsReady(); }, 5));
    ASSERT_TRUE(d.client.JoinRandomRoom());
    // The first line is "connected", so a second one means the unanswered request has ended in
    // some way.
    ASSERT_TRUE(RunUntil(
        {&d}, [&] { return d.journal.size() > 1; }, 4));
    EXPECT_EQ(d.journal.back(), std::string("disconnected: ") + DisconnectCauseName(DisconnectCause::ConnectTimeout));
}

// The room server's name is looked up off the main thread: a resolver that never answers holds no
// frame, and the connect timeout ends the try as for a server that does not answer. A resolver
// that answers late still connects.
TEST(RoomClientEnet, AResolverThatNeverAnswersHoldsNoFrame) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The lambda holds its own copy of the shared future, so a lookup still waiting does not
    // depend on this function's locals.
    EnetTransport::SetResolver([released](const std::string&) -> std::optional<uint32_t> {
        // The cap outlasts the 6 second loop below, so to the device the resolver never answers,
        // yet the wait is still bounded.
        released.wait_for(std::chrono::seconds(30));
        return std::nullopt;
    });
    {
        // Port 1 is only a placeholder: the Setup below names the real target before Connect.
        EnetDevice d(1);
        d.client.Setup(GameCallTable(), EnetTransport::Factory(ServerAddress{"rooms.invalid", 7777}), [] {
            RoomClientSettings s;
            s.connectTimeout = 2.0;
            return s;
        }());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(d.client.Connect());
        double longest = 0;
        bool done = false;
        // Written out instead of using RunUntil because each Frame has to be timed by itself,
        // without the sleep between frames.
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
            const auto before = std::chrono::steady_clock::now();
            d.engine.Frame();
            longest =
                std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
            done = !d.journal.empty();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Far below the 2 second connect timeout, so a frame that blocked on the lookup until then
        // would fail here.
        EXPECT_LT(longest, 0.25) << "a frame waited for the resolver";
        EXPECT_EQ(d.journal, std::vector<std::string>{"disconnected: connect timeout"});
    }
    // Lets the first resolver return now instead of sitting out its 30 seconds.
    release.set_value();

    ServerProcess real;
    EnetTransport::SetResolver([](const std::string& host) -> std::optional<uint32_t> {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (host != "rooms.test") return std::nullopt;
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        // ENet keeps the host in network byte order, the form enet_address_set_host_ip has just
        // written.
        return a.host;
    });
    EnetDevice d(1);
    d.client.Setup(GameCallTable(), EnetTransport::Factory(ServerAddress{"rooms.test", real.port()}));
    ASSERT_TRUE(d.client.Connect());
    // EXPECT, not ASSERT: a failure here must not return before the resolver is reset below.
    EXPECT_TRUE(RunUntil(
        {&d}, [&] { return d.client.IsReady(); }, 5));
    // The resolver is set on the class, not on one transport, so it would otherwise carry over
    // into later tests.
    EnetTransport::SetResolver(nullptr);
}

}  // namespace
}  // namespace swerve::nettest
