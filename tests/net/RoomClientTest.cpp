// Two (or three) engines in one process, each with its own room client, meeting through the
// in-memory hub on one virtual clock: the callback order, networked objects and their owners, the
// state stream, the level-load pause and the calls held for a loading scene, the outgoing queue's
// rate and flush, the shared clock, the connect timeout and a dropped connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "protocol/GameCallTable.h"
#include "support/RoomHub.h"

namespace swerve::nettest {
namespace {

using namespace swerve::net;

using Journal = std::vector<std::string>;

// The lobby's matchmaking view (scene view 1): logs the calls it gets.
class LobbyProbe : public ComponentT<LobbyProbe> {
public:
    Journal* journal = nullptr;
    void Awake() override {
        NetView* view = object().GetComponent<NetView>();
        view->Bind("RPCStartGame", this, &LobbyProbe::RPCStartGame);
        view->Bind("RPCSetProfile", this, &LobbyProbe::RPCSetProfile);
        view->BindRaw("RPCStartGame", {}, [this](const NetArgs&, const NetMessageInfo& info) {
            journal->push_back("start from " + std::to_string(info.sender));
        });
    }
    void RPCStartGame() { journal->push_back("RPCStartGame"); }
    void RPCSetProfile(const std::string& nickname, int32_t flag) {
        journal->push_back("profile " + nickname + " " + std::to_string(flag));
    }
};

// The match controller's view (scene view 2).
class GameProbe : public ComponentT<GameProbe> {
public:
    Journal* journal = nullptr;
    void Awake() override {
        journal->push_back("game scene awake");
        object().GetComponent<NetView>()->Bind("RPCFindBall", this, &GameProbe::RPCFindBall);
    }
    void RPCFindBall(int32_t direction) { journal->push_back("find ball " + std::to_string(direction)); }
};

// The networked racket: what it knows at creation, what its stream carries, when it goes.
class RacketProbe : public ComponentT<RacketProbe> {
public:
    Journal* journal = nullptr;
    Vector3 position{1, 2, 3};
    std::vector<std::pair<Vector3, double>> received;
    void Awake() override {
        NetView* view = object().GetComponent<NetView>();
        viewId = view->ViewId();
        createdInOwnEngine = Engine::HasCurrent() && &Engine::Current() == &engine();
        journal->push_back("racket " + std::to_string(viewId) + " created, mine " + (view->IsMine() ? "yes" : "no"));
        view->SetObserver([this](NetStream& s, const NetMessageInfo& info) {
            if (s.IsWriting()) {
                s.Write(position);
                s.Write(Vector3{0, 0, 1});
            } else {
                const Vector3 p = s.Read<Vector3>();
                s.Read<Vector3>();
                if (s.ok()) received.emplace_back(p, info.sentServerTime);
            }
        });
    }
    void OnDestroy() override { journal->push_back("racket " + std::to_string(viewId) + " gone"); }
    int32_t viewId = 0;
    bool createdInOwnEngine = false;  // game code reaches its engine through Engine::Current()
};

struct Device : RoomCallbacks {
    Device(VirtualClock& clock, RoomHub& hub, std::string name)
        : engine(&clock), client(RoomClient::Of(engine)), name_(std::move(name)) {
        client.Setup(GameCallTable(), hub.Factory());
        client.AddListener(*this);
        engine.RegisterScene("Lobby", [this](Engine& e) {
            Object& o = e.CreateObject("MatchMgr");
            o.AddComponent<NetView>([](NetView& v) { v.sceneViewId = kMatchMgrViewId; });
            o.AddComponent<LobbyProbe>([this](LobbyProbe& p) { p.journal = &journal; });
        });
        engine.RegisterScene("Game", [this](Engine& e) {
            Object& o = e.CreateObject("GameCtrl");
            o.AddComponent<NetView>([](NetView& v) { v.sceneViewId = kGameCtrlViewId; });
            o.AddComponent<GameProbe>([this](GameProbe& p) { p.journal = &journal; });
            Object& racket = e.CreateTemplate("Racket");
            racket.AddComponent<NetView>();
            racket.AddComponent<RacketProbe>([this](RacketProbe& p) { p.journal = &journal; });
            e.RegisterTemplate("Racket", racket);
        });
        engine.LoadScene("Lobby");
        engine.Frame();
    }
    void OnConnected() override { journal.push_back("connected"); }
    void OnDisconnected(DisconnectCause c) override {
        journal.push_back(std::string("disconnected: ") + DisconnectCauseName(c));
    }
    void OnCreatedRoom() override { journal.push_back("created " + client.CurrentRoom()->name); }
    void OnJoinedRoom() override {
        journal.push_back("joined " + std::to_string(client.CurrentRoom()->playerCount) + "/" +
                          std::to_string(client.CurrentRoom()->maxPlayers));
    }
    void OnLeftRoom() override { journal.push_back("left, rackets " + std::to_string(Rackets())); }
    void OnCreateRoomFailed(int32_t code, const std::string&) override {
        journal.push_back("create failed " + std::to_string(code));
    }
    void OnJoinRoomFailed(int32_t code, const std::string&) override {
        journal.push_back("join failed " + std::to_string(code));
    }
    void OnJoinRandomFailed(int32_t code, const std::string&) override {
        journal.push_back("random failed " + std::to_string(code));
    }
    void OnPlayerEnteredRoom(const NetPlayer& p) override { journal.push_back("entered " + std::to_string(p.actor)); }
    // With the rackets still there: what the handler can see of the scene.
    void OnPlayerLeftRoom(const NetPlayer& p) override {
        journal.push_back("player left " + std::to_string(p.actor) + ", rackets " + std::to_string(Rackets()));
    }
    void OnHostSwitched(const NetPlayer& p) override {
        journal.push_back("host " + std::to_string(p.actor) + ", rackets " + std::to_string(Rackets()));
    }
    size_t Rackets() const { return engine.FindObjectsOfType<RacketProbe>().size(); }

    NetView* Scene(int32_t id) {
        for (NetView* v : engine.FindObjectsOfType<NetView>()) {
            if (v->sceneViewId == id) return v;
        }
        return nullptr;
    }
    bool Has(const std::string& line) const { return std::find(journal.begin(), journal.end(), line) != journal.end(); }
    // The journal's lines from the first that starts with `from`.
    Journal From(const std::string& from) const {
        auto it =
            std::find_if(journal.begin(), journal.end(), [&](const std::string& l) { return l.rfind(from, 0) == 0; });
        return Journal(it, journal.end());
    }

    // Before the engine: destroying the engine ends its objects, whose handlers still write here.
    Journal journal;
    Engine engine;
    RoomClient& client;
    std::string name_;
};

class RoomClientTest : public ::testing::Test {
protected:
    HubSettings Settings() {
        HubSettings s;
        s.delay = 0.04;
        s.jitter = 0.01;
        return s;
    }
    RoomClientTest() : hub(GameCallTable(), clock, Settings()) {}
    // Engines stack as the current one: the last made goes first.
    ~RoomClientTest() override {
        while (!devices.empty()) devices.pop_back();
    }

    Device& Add(const std::string& name) {
        devices.push_back(std::make_unique<Device>(clock, hub, name));
        return *devices.back();
    }
    void Step(double dt = 1.0 / 60) {
        clock.Advance(dt);
        for (auto& d : devices) d->engine.Frame();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 5) {
        const double end = clock.Now() + seconds;
        while (!done()) {
            if (clock.Now() >= end) return false;
            Step();
        }
        return true;
    }
    void RunFor(double seconds) {
        const double end = clock.Now() + seconds;
        while (clock.Now() < end) Step();
    }
    void Connect(Device& d) {
        ASSERT_TRUE(d.client.Connect());
        ASSERT_TRUE(RunUntil([&] { return d.client.IsReady(); }));
    }
    // a creates "1234" (two seats), b joins it; both have loaded nothing else.
    void Pair(Device& a, Device& b, uint8_t seats = 2) {
        Connect(a);
        Connect(b);
        ASSERT_TRUE(a.client.CreateRoom("1234", {seats, true}));
        ASSERT_TRUE(RunUntil([&] { return a.client.InRoom(); }));
        ASSERT_TRUE(b.client.JoinRoom("1234"));
        ASSERT_TRUE(
            RunUntil([&] { return b.client.InRoom() && a.Has("entered " + std::to_string(b.client.LocalActor())); }));
    }

    VirtualClock clock;
    RoomHub hub;
    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(RoomClientTest, CallbacksComeInTheirFixedOrderAndCallsRunWhereTheirTargetSays) {
    Device& a = Add("a");
    Device& b = Add("b");
    Pair(a, b);
    EXPECT_EQ(a.journal, (Journal{"connected", "created 1234", "joined 1/2", "entered 2"}));
    EXPECT_EQ(b.journal, (Journal{"connected", "joined 2/2"}));
    EXPECT_TRUE(a.client.IsHost());
    EXPECT_FALSE(b.client.IsHost());

    // All, buffered: back to the sender too, with the sender stamped; others: the other only.
    ASSERT_TRUE(b.Scene(kMatchMgrViewId)->RPC("RPCStartGame", CallTarget::AllBuffered));
    ASSERT_TRUE(a.Scene(kMatchMgrViewId)->RPC("RPCSetProfile", CallTarget::Others, "Ann", 7));
    EXPECT_FALSE(b.Has("RPCStartGame")) << "a call to all runs when the server sends it back, not at once";
    ASSERT_TRUE(RunUntil([&] { return a.Has("RPCStartGame") && b.Has("RPCStartGame") && b.Has("profile Ann 7"); }));
    EXPECT_TRUE(a.Has("start from 2"));
    EXPECT_FALSE(a.Has("profile Ann 7"));

    // What the table does not allow is refused before it is sent.
    EXPECT_FALSE(a.Scene(kMatchMgrViewId)->RPC("RPCSetProfile", CallTarget::All, "Ann", 7)) << "wrong target";
    EXPECT_FALSE(a.Scene(kMatchMgrViewId)->RPC("RPCSetProfile", CallTarget::Others, 7, "Ann")) << "wrong signature";
    EXPECT_FALSE(a.Scene(kMatchMgrViewId)->RPC("RPCFindBall", CallTarget::All, 1)) << "wrong view";
    EXPECT_FALSE(a.Scene(kMatchMgrViewId)->RPC("RPCSetProfile", CallTarget::Others, std::string(65, 'x'), 7))
        << "long string";

    // Failures raise only their own callback.
    Device& c = Add("c");
    Connect(c);
    c.journal.clear();
    ASSERT_TRUE(c.client.JoinRoom("1234"));
    ASSERT_TRUE(RunUntil([&] { return !c.journal.empty(); }));
    RunFor(0.2);
    EXPECT_EQ(c.journal, Journal{"join failed " + std::to_string(code::kFull)});
    ASSERT_TRUE(c.client.CreateRoom("1234", {2, true}));
    ASSERT_TRUE(c.client.JoinRandomRoom() == false) << "one operation at a time";
    ASSERT_TRUE(RunUntil([&] { return c.journal.size() == 2; }));
    EXPECT_EQ(c.journal.back(), "create failed " + std::to_string(code::kNameInUse));
    ASSERT_TRUE(c.client.JoinRandomRoom());
    ASSERT_TRUE(RunUntil([&] { return c.journal.size() == 3; }));
    EXPECT_EQ(c.journal.back(), "random failed " + std::to_string(code::kNoRandomRoom));
}

TEST_F(RoomClientTest, NetworkedObjectsKnowTheirOwnerAtCreationStreamAndGoAfterTheirOwnerLeaves) {
    Device& a = Add("a");
    Device& b = Add("b");
    Pair(a, b, 3);
    for (Device* d : {&a, &b}) ASSERT_TRUE(d->client.LoadSceneHoldingMessages("Game"));
    ASSERT_TRUE(RunUntil([&] { return a.client.isDispatching && b.client.isDispatching; }));

    Object* mine = a.client.Instantiate("Racket", {0, 0, -5}, Quaternion::identity());
    ASSERT_NE(mine, nullptr);
    const int32_t viewId = mine->GetComponent<NetView>()->ViewId();
    EXPECT_EQ(viewId, a.client.LocalActor() * kViewsPerActor + 1);
    EXPECT_TRUE(a.Has("racket " + std::to_string(viewId) + " created, mine yes"));
    EXPECT_TRUE(mine->GetComponent<RacketProbe>()->createdInOwnEngine) << "b's engine is the current one here";
    ASSERT_TRUE(RunUntil([&] { return b.Has("racket " + std::to_string(viewId) + " created, mine no"); }));
    EXPECT_EQ(b.client.Instantiate("MultiBall", {}, Quaternion::identity()), nullptr) << "the ball is the host's";

    // The stream: ten ticks a second by default, each with the owner's shared-clock time.
    RacketProbe* remote = nullptr;
    for (RacketProbe* r : b.engine.FindObjectsOfType<RacketProbe>()) remote = r;
    ASSERT_NE(remote, nullptr);
    mine->GetComponent<RacketProbe>()->position = Vector3{4, 5, 6};
    RunFor(2.0);
    ASSERT_GE(remote->received.size(), 17u);
    ASSERT_LE(remote->received.size(), 21u);
    EXPECT_EQ(remote->received.back().first, (Vector3{4, 5, 6}));
    const double age = b.client.Time() - remote->received.back().second;
    EXPECT_GT(age, 0.0);
    EXPECT_LT(age, 0.2);

    // A late joiner: joined, then the replay (the racket, the buffered start), then live traffic.
    ASSERT_TRUE(a.Scene(kMatchMgrViewId) == nullptr);  // the lobby is gone on a and b
    Device& c = Add("c");
    ASSERT_TRUE(c.client.LoadSceneHoldingMessages("Game"));
    Connect(c);
    c.journal.clear();
    ASSERT_TRUE(a.Scene(kGameCtrlViewId)->RPC("RPCFindBall", CallTarget::All, -1));
    RunFor(0.2);
    ASSERT_TRUE(c.client.JoinRoom("1234"));
    ASSERT_TRUE(RunUntil([&] { return a.Has("entered 3"); }));
    ASSERT_TRUE(a.Scene(kGameCtrlViewId)->RPC("RPCFindBall", CallTarget::All, 1));
    ASSERT_TRUE(RunUntil([&] { return c.Has("find ball 1"); })) << ::testing::PrintToString(c.journal);
    EXPECT_EQ(c.journal,
              (Journal{"joined 3/3", "racket " + std::to_string(viewId) + " created, mine no", "find ball 1"}));

    // The owner leaves: the others hear it first, then its racket goes; the host role moves on.
    // (The call above reaches each device after its own delay on the hub: all have it first.)
    ASSERT_TRUE(RunUntil([&] { return a.Has("find ball 1") && b.Has("find ball 1"); }));
    a.journal.clear();
    b.journal.clear();
    ASSERT_TRUE(a.client.LeaveRoom());
    ASSERT_TRUE(RunUntil([&] { return a.Has("left, rackets 0") && b.Has("host 2, rackets 0"); }));
    EXPECT_EQ(b.journal,
              (Journal{"player left 1, rackets 1", "host 2, rackets 0", "racket " + std::to_string(viewId) + " gone"}));
    EXPECT_EQ(a.journal, (Journal{"left, rackets 0", "racket " + std::to_string(viewId) + " gone"}));
    EXPECT_TRUE(b.client.IsHost());
}

TEST_F(RoomClientTest, TheLevelLoadPauseHoldsCallsForTheLoadingSceneAndKeepsTheClockGoing) {
    Device& a = Add("a");
    Device& b = Add("b");
    Pair(a, b);
    // b starts loading the match; a calls the match controller at once, before b's scene exists.
    ASSERT_TRUE(b.client.LoadSceneHoldingMessages("Game"));
    ASSERT_TRUE(a.client.LoadSceneHoldingMessages("Game"));
    Step();
    Step();
    Step();
    ASSERT_TRUE(a.client.isDispatching);
    ASSERT_TRUE(a.Scene(kGameCtrlViewId)->RPC("RPCFindBall", CallTarget::All, 1));
    a.client.SendNow();
    ASSERT_TRUE(RunUntil([&] { return b.Has("find ball 1"); }));
    EXPECT_EQ(b.From("game scene awake"), (Journal{"game scene awake", "find ball 1"}));

    // A paused client still answers the transport and samples the clock; dispatch waits.
    b.client.isDispatching = false;
    ASSERT_TRUE(a.Scene(kGameCtrlViewId)->RPC("RPCFindBall", CallTarget::All, -1));
    RunFor(3.0);
    EXPECT_FALSE(b.Has("find ball -1"));
    EXPECT_GT(b.client.serverClock().BestRoundTrip(), 0.0);
    b.client.isDispatching = true;
    Step();
    EXPECT_TRUE(b.Has("find ball -1"));
}

TEST_F(RoomClientTest, HeldCallsAreBoundedInCountAndTime) {
    Device& a = Add("a");
    Device& b = Add("b");
    Pair(a, b);
    ASSERT_TRUE(a.client.LoadSceneHoldingMessages("Game"));
    ASSERT_TRUE(RunUntil([&] { return a.client.isDispatching; }));
    b.client.settings().maxHeldCalls = 4;
    b.client.settings().heldCallSeconds = 2.0;
    // b stays in the lobby: the match controller's view never appears there.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(a.Scene(kGameCtrlViewId)->RPC("RPCFindBall", CallTarget::All, i));
    RunFor(1.0);
    EXPECT_EQ(b.client.stats().heldCalls, 6u);
    EXPECT_EQ(b.client.stats().expiredCalls, 2u) << "the two oldest made room";
    RunFor(1.5);
    EXPECT_EQ(b.client.stats().expiredCalls, 6u) << "the rest gave up after two seconds";
    // Loading the scene now finds nothing left to run.
    ASSERT_TRUE(b.client.LoadSceneHoldingMessages("Game"));
    RunFor(0.5);
    EXPECT_EQ(b.From("game scene awake"), Journal{"game scene awake"});
}

TEST_F(RoomClientTest, TheOutgoingQueueGoesOutAtTheSendRateOrAtOnceWhenFlushed) {
    Device& a = Add("a");
    Device& b = Add("b");
    Pair(a, b);
    for (Device* d : {&a, &b}) ASSERT_TRUE(d->client.LoadSceneHoldingMessages("Game"));
    ASSERT_TRUE(RunUntil([&] { return a.client.isDispatching && b.client.isDispatching; }));
    a.client.SetSendRate(5);
    RunFor(0.5);
    // One call every frame for two seconds leaves in about ten packets, not 120.
    const uint64_t before = a.client.stats().packetsOut;
    int sent = 0;
    for (double t = 0; t < 2.0; t += 1.0 / 60) {
        a.Scene(kGameCtrlViewId)->RPC("RPCFindBall", CallTarget::All, sent++);
        Step();
    }
    const uint64_t packets = a.client.stats().packetsOut - before;
    // Pings (two a second) travel on their own channel at once; stream ticks: none (no objects).
    EXPECT_GE(packets, 10u);
    EXPECT_LE(packets, 15u);
    ASSERT_TRUE(RunUntil([&] { return b.Has("find ball " + std::to_string(sent - 1)); }));

    // A flushed call leaves now: it arrives after the two legs' delay (a to the server to b,
    // 0.04 ± 0.01 s each), not up to a send interval (0.2 s) later.
    RunFor(0.3);
    a.Scene(kGameCtrlViewId)->RPC("RPCFindBall", CallTarget::All, 1000);
    a.client.SendNow();
    const double start = clock.Now();
    ASSERT_TRUE(RunUntil([&] { return b.Has("find ball 1000"); }));
    EXPECT_LT(clock.Now() - start, 0.12);
}

TEST_F(RoomClientTest, TheSharedClockAgreesOnBothDevicesAndNeverRunsBackwards) {
    hub.settings().delay = 0.08;
    hub.settings().jitter = 0.02;
    Device& a = Add("a");
    Device& b = Add("b");
    Connect(a);
    Connect(b);
    double lastA = a.client.Time();
    double worst = 0;
    for (int i = 0; i < 600; ++i) {
        Step();
        const double t = a.client.Time();
        ASSERT_GE(t, lastA);
        lastA = t;
        if (i > 120)
            worst =
                std::max({worst, std::abs(a.client.Time() - b.client.Time()), std::abs(a.client.Time() - clock.Now())});
    }
    // The hub's server runs on the test's clock, so the truth is known: within the jitter.
    EXPECT_LT(worst, 0.02);
}

TEST_F(RoomClientTest, ADeadServerTimesOutAndADropRaisesOnlyDisconnected) {
    Device& a = Add("a");
    {
        SCOPED_TRACE("no answer");
        hub.SetAccepting(false);
        a.client.settings().connectTimeout = 3.0;
        ASSERT_TRUE(a.client.Connect());
        RunFor(2.9);
        EXPECT_TRUE(a.journal.empty());
        ASSERT_TRUE(RunUntil([&] { return !a.journal.empty(); }, 0.5));
        EXPECT_EQ(a.journal, Journal{"disconnected: connect timeout"});
        EXPECT_FALSE(a.client.IsConnected());
        hub.SetAccepting(true);
    }
    a.journal.clear();
    Device& b = Add("b");
    Pair(a, b);
    for (Device* d : {&a, &b}) ASSERT_TRUE(d->client.LoadSceneHoldingMessages("Game"));
    ASSERT_TRUE(RunUntil([&] { return a.client.isDispatching && b.client.isDispatching; }));
    ASSERT_NE(b.client.Instantiate("Racket", {}, Quaternion::identity()), nullptr);
    RunFor(0.5);
    a.journal.clear();
    b.journal.clear();
    hub.CutAll();
    ASSERT_TRUE(RunUntil([&] { return a.Has("disconnected: timeout") && b.Has("disconnected: timeout"); }, 8.0));
    EXPECT_EQ(a.journal, Journal{"disconnected: timeout"});
    EXPECT_EQ(b.journal, Journal{"disconnected: timeout"});
    EXPECT_FALSE(a.client.InRoom());
    // A requested disconnect says so.
    Connect(a);
    a.journal.clear();
    a.client.Disconnect();
    Step();
    EXPECT_EQ(a.journal, Journal{"disconnected: by client"});
}

}  // namespace
}  // namespace swerve::nettest
