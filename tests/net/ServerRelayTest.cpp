// What a real swerve-server on loopback refuses and what it stamps: each case sends one thing a
// peer must not get away with and checks that it is dropped (the status line's counter rises by
// exactly one), that nothing of it reaches the other peer, and that the room still works.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "net/ServerProcess.h"
#include "net/TestPeer.h"
#include "protocol/GameCallTable.h"

namespace swerve::nettest {
namespace {

uint8_t Call(const char* name) { return *GameCallTable().FindCall(name); }

RpcMsg MakeCall(const char* name, int32_t viewId, NetArgs args, std::optional<CallTarget> target = std::nullopt) {
    const CallRow& row = *GameCallTable().Call(Call(name));
    return RpcMsg{0, 0, viewId, Call(name), static_cast<uint8_t>(target.value_or(row.target)), std::move(args)};
}

// A room of two with the host's ball and racket and the guest's racket.
struct Room {
    Room(uint16_t port, const std::string& name) : Room(port, port, name) {}
    // The two through different ports of one server (its ENet hosts).
    Room(uint16_t hostPort, uint16_t guestPort, const std::string& name) : host(hostPort), guest(guestPort) {
        host.Create(name);
        guest.Join(name);
        EXPECT_TRUE(host.WaitFor<PlayerEnteredMsg>());
        ball = host.actor * kViewsPerActor + 1;
        hostRacket = host.actor * kViewsPerActor + 2;
        guestRacket = guest.actor * kViewsPerActor + 1;
        host.Send(InstantiateMsg{0, 0, ball, "MultiBall", {}, {0, 0, 0, 1}});
        host.Send(InstantiateMsg{0, 0, hostRacket, "Racket", {0, 0, -10}, {0, 0, 0, 1}});
        guest.Send(InstantiateMsg{0, 0, guestRacket, "Racket", {0, 0, 10}, {0, 0, 0, 1}});
        EXPECT_TRUE(guest.WaitFor<InstantiateMsg>([&](auto& m) { return m.viewId == hostRacket; }));
        EXPECT_TRUE(host.WaitFor<InstantiateMsg>([&](auto& m) { return m.viewId == guestRacket; }));
    }
    // A call the host may always make: when both have it back, the server has handled all before.
    void Sync() {
        host.Send(MakeCall("RPCFindBall", kGameCtrlViewId, {int32_t{777}}));
        auto mark = [](const RpcMsg& m) { return m.args.size() == 1 && m.args[0] == NetValue{int32_t{777}}; };
        EXPECT_TRUE(host.WaitFor<RpcMsg>(mark));
        EXPECT_TRUE(guest.WaitFor<RpcMsg>(mark));
    }
    TestPeer host;
    TestPeer guest;
    int32_t ball = 0, hostRacket = 0, guestRacket = 0;
};

struct RelayCase {
    const char* name;
    std::function<void(Room&)> act;
    const char* counter;  // the drop cause that must count it; null: nothing is dropped
    std::function<void(Room&)> check;
};

std::vector<uint8_t> Bytes(const Message& m) {
    std::vector<uint8_t> b;
    Encode(m, b);
    return b;
}

bool HostGotStream(Room& r) {
    for (auto& rec : r.host.inbox()) {
        if (std::holds_alternative<StreamMsg>(rec.message)) return true;
    }
    return false;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

const RelayCase kCases[] = {
    {"a forged sender is overwritten",
     [](Room& r) {
         auto m = MakeCall("RPCFindBall", kGameCtrlViewId, {int32_t{1}});
         m.sender = 99;
         r.host.Send(m);
     },
     nullptr,
     [](Room& r) {
         auto got = r.guest.WaitFor<RpcMsg>([](auto& m) { return m.args[0] == NetValue{int32_t{1}}; });
         ASSERT_TRUE(got);
         EXPECT_EQ(got->sender, r.host.actor);
     }},
    {"another peer's object cannot be destroyed",
     [](Room& r) {
         r.guest.Send(DestroyMsg{0, r.host.actor, r.ball});
     },
     "forbidden",
     [](Room& r) {
         EXPECT_EQ(r.host.Count<DestroyMsg>(), 0u);
         // The ball is still there: a call on it goes through.
         r.guest.Send(MakeCall("RPCGetPointProcess", r.ball, {Vec3{1, 2, 3}, false}));
         EXPECT_TRUE(r.host.WaitFor<RpcMsg>([&](auto& m) { return m.viewId == r.ball; }));
     }},
    {"another peer's object cannot be streamed",
     [](Room& r) {
         r.guest.Send(StreamMsg{0, r.hostRacket, 0.0, {Vec3{}, Vec3{}}});
     },
     "forbidden", [](Room& r) { EXPECT_FALSE(HostGotStream(r)); }},
    {"an owner's call cannot come from another peer",
     [](Room& r) { r.guest.Send(MakeCall("RPCSetPing", r.ball, {int64_t{5}})); }, "forbidden", nullptr},
    {"a host's call cannot come from the guest",
     [](Room& r) { r.guest.Send(MakeCall("RPCFindBall", kGameCtrlViewId, {int32_t{-1}})); }, "forbidden", nullptr},
    {"objects are created under the creator's own id prefix only",
     [](Room& r) {
         r.guest.Send(InstantiateMsg{0, r.guest.actor, r.host.actor * kViewsPerActor + 7, "Racket", {}, {0, 0, 0, 1}});
     },
     "forbidden", [](Room& r) { EXPECT_EQ(r.host.Count<InstantiateMsg>(), 0u); }},
    {"the ball template is the host's",
     [](Room& r) {
         r.guest.Send(InstantiateMsg{0, 0, r.guest.actor * kViewsPerActor + 9, "MultiBall", {}, {0, 0, 0, 1}});
     },
     "forbidden", nullptr},
    {"an unknown template",
     [](Room& r) {
         r.guest.Send(InstantiateMsg{0, 0, r.guest.actor * kViewsPerActor + 8, "Spaceship", {}, {0, 0, 0, 1}});
     },
     "template", [](Room& r) { EXPECT_EQ(r.host.Count<InstantiateMsg>(), 0u); }},
    {"a call with the wrong signature",
     [](Room& r) { r.host.Send(MakeCall("RPCFindBall", kGameCtrlViewId, {std::string("x")})); }, "forbidden", nullptr},
    {"a call with a target the table does not give it",
     [](Room& r) { r.host.Send(MakeCall("RPCFindBall", kGameCtrlViewId, {int32_t{1}}, CallTarget::Others)); },
     "forbidden", nullptr},
    {"a call on the wrong kind of view", [](Room& r) { r.host.Send(MakeCall("RPCFindBall", r.ball, {int32_t{1}})); },
     "forbidden", nullptr},
    {"an unknown call",
     [](Room& r) {
         r.host.Send(RpcMsg{0, 0, kGameCtrlViewId, 200, 0, {}});
     },
     "forbidden", nullptr},
    {"a one-off call sent twice",
     [](Room& r) {
         r.guest.Send(MakeCall("RPCLoadComplete", kGameCtrlViewId, {}));
         r.guest.Send(MakeCall("RPCLoadComplete", kGameCtrlViewId, {}));
     },
     "forbidden",
     [](Room& r) { EXPECT_TRUE(r.host.WaitFor<RpcMsg>([](auto& m) { return m.callId == Call("RPCLoadComplete"); })); }},
    {"a non-finite float in a call",
     [](Room& r) {
         r.guest.Send(
             MakeCall("RPCRacketHit", r.ball, {Vec3{kNaN, 0, 0}, Vec3{}, Vec3{}, 0.0, int32_t{0}, 0.0, Vec3{}}));
     },
     "nonfinite", nullptr},
    {"an infinite stream value",
     [](Room& r) {
         r.guest.Send(StreamMsg{0, r.guestRacket, 0.0, {Vec3{0, INFINITY, 0}, Vec3{}}});
     },
     "nonfinite", [](Room& r) { EXPECT_FALSE(HostGotStream(r)); }},
    {"an oversized packet", [](Room& r) { r.guest.SendRaw(std::vector<uint8_t>(20000, 0x08)); }, "oversized", nullptr},
    {"a message whose length runs past the packet",
     [](Room& r) {
         r.guest.SendRaw({8, 40, 1, 2, 3});
     },
     "malformed", nullptr},
    {"a message whose body is not what its type says",
     [](Room& r) {
         auto b = Bytes(MakeCall("RPCFindBall", kGameCtrlViewId, {int32_t{1}}));
         b[b.size() - 5] = 9;  // the argument's tag names no type
         r.host.SendRaw(b);
     },
     "malformed", nullptr},
    {"a server's message from a client",
     [](Room& r) {
         r.guest.Send(HostChangedMsg{1, r.guest.actor});
     },
     "malformed", nullptr},
    {"a call on the stream channel",
     [](Room& r) { r.guest.Send(MakeCall("RPCGetPing", r.ball, {1.0}), kChannelStream); }, "protocol", nullptr},
};

TEST(ServerRelay, RefusesWhatAPeerMayNotDoAndCountsIt) {
    ServerProcess server({"--per-address", "256"});  // two connections a case, from one address
    int n = 0;
    for (const RelayCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Room room(server.port(), "relay" + std::to_string(n++));
        auto before = server.Status();
        c.act(room);
        room.Sync();
        auto after = server.Status();
        for (auto& [key, value] : after) {
            if (key == "rooms" || key == "peers" || key == "in" || key == "out") continue;
            const long expected = c.counter && key == c.counter ? 1 : 0;
            EXPECT_EQ(value - before[key], expected) << "counter " << key;
        }
        if (c.check) c.check(room);
        EXPECT_FALSE(room.guest.disconnected());
        EXPECT_FALSE(room.host.disconnected());
    }
}

TEST(ServerRelay, MalformedPeersAndFloodsAreDisconnectedWithAReason) {
    ServerProcess server;
    {
        SCOPED_TRACE("malformed");
        Room room(server.port(), "bad");
        for (int i = 0; i < 3; ++i) room.guest.SendRaw({0xEE, 0, 0});
        EXPECT_TRUE(TestPeer::PumpUntil([&] { return room.guest.disconnected(); }, 3.0));
        EXPECT_EQ(room.guest.disconnectData(), uint32_t(DisconnectReason::Malformed));
        EXPECT_TRUE(room.host.WaitFor<PlayerLeftMsg>());
    }
    {
        SCOPED_TRACE("flood");
        Room room(server.port(), "flood");
        auto before = server.Status();
        // Far more calls at once than any game sends in a second.
        for (int p = 0; p < 10; ++p) {
            std::vector<uint8_t> packet;
            for (int i = 0; i < 150; ++i) Encode(MakeCall("RPCGetPing", room.ball, {double(i)}), packet);
            room.guest.SendRaw(packet);
        }
        EXPECT_TRUE(TestPeer::PumpUntil([&] { return room.guest.disconnected(); }, 3.0));
        EXPECT_EQ(room.guest.disconnectData(), uint32_t(DisconnectReason::Flood));
        EXPECT_TRUE(room.host.WaitFor<PlayerLeftMsg>());
        EXPECT_GE(server.Status()["flood"] - before["flood"], 200);
    }
}

// Each failure code, from the situation that gives it, in one running story.
TEST(ServerRelay, EveryErrorCodeComesFromItsSituation) {
    ServerProcess server({"--max-rooms", "2"});
    TestPeer a(server.port()), b(server.port()), c(server.port()), d(server.port()), e(server.port());
    auto failure = [](TestPeer& p) {
        auto f = p.WaitFor<OpFailedMsg>();
        return f ? f->code : 0;
    };
    a.Create("1234", 2, /*visible=*/false);
    struct Step {
        const char* situation;
        std::function<void()> act;
        TestPeer* who;
        int32_t code;
    };
    const Step steps[] = {
        {"a name in use",
         [&] {
             b.Send(CreateRoomMsg{"1234", 2, true});
         },
         &b, code::kNameInUse},
        {"no such room", [&] { b.Send(JoinRoomMsg{"9999"}); }, &b, code::kNoSuchRoom},
        {"a private room is never found at random", [&] { b.Send(JoinRandomMsg{}); }, &b, code::kNoRandomRoom},
        {"a room that is full",
         [&] {
             c.Join("1234");
             d.Send(JoinRoomMsg{"1234"});
         },
         &d, code::kFull},
        // Once the game has begun there (the joiner's first call): a seat freed before it would
        // take the next join.
        {"a sealed room refuses though a seat is free",
         [&] {
             c.Send(MakeCall("RPCStartGame", kMatchMgrViewId, {}));
             c.Send(LeaveRoomMsg{});
             c.WaitFor<LeftMsg>();
             d.Send(JoinRoomMsg{"1234"});
         },
         &d, code::kClosed},
        {"an operation that does not fit the state",
         [&] {
             a.Send(CreateRoomMsg{"5555", 2, true});
         },
         &a, code::kNotAllowed},
        {"the server holds its maximum of rooms",
         [&] {
             e.Create("r2");
             b.Send(CreateRoomMsg{"r3", 2, true});
         },
         &b, code::kServerFull},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.situation);
        s.act();
        EXPECT_EQ(failure(*s.who), s.code);
    }
    // One join by name has failed on this connection; four more use up its allowance (give or
    // take one refilled meanwhile), and then even a room that exists cannot be tried from it. A
    // friend on another connection from the same address still gets in.
    int32_t last = 0;
    int attempts = 0;
    while (last != code::kRateLimited && attempts < 8) {
        b.Send(JoinRoomMsg{"00" + std::to_string(attempts)});
        last = failure(b);
        ++attempts;
    }
    EXPECT_EQ(last, code::kRateLimited);
    EXPECT_LE(attempts, 6);
    b.Send(JoinRoomMsg{"r2"});
    EXPECT_EQ(failure(b), code::kRateLimited);
    TestPeer friendOfE(server.port());
    friendOfE.Send(JoinRoomMsg{"r2"});
    EXPECT_TRUE(friendOfE.WaitFor<JoinedMsg>());
}

// What a few connections could do to everyone else's rooms, each bounded.
TEST(ServerRelay, AFewConnectionsCannotSpoilTheRooms) {
    ServerProcess server;
    {
        SCOPED_TRACE("connections and rooms of one address");
        std::vector<std::unique_ptr<TestPeer>> peers;
        peers.reserve(16);
        for (int i = 0; i < 16; ++i) peers.push_back(std::make_unique<TestPeer>(server.port(), "test", "127.0.0.7"));
        EXPECT_THROW(TestPeer(server.port(), "test", "127.0.0.7"), std::runtime_error)
            << "a 17th connection of the address";
        TestPeer other(server.port(), "test", "127.0.0.8");  // another address is not held back
        for (int i = 0; i < 4; ++i) EXPECT_GT(peers[size_t(i)]->Create("mine" + std::to_string(i), 2, false), 0);
        peers[4]->Send(CreateRoomMsg{"mine4", 2, false});
        auto f = peers[4]->WaitFor<OpFailedMsg>();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->code, code::kRateLimited) << "a fifth open room of the address";
    }
    {
        SCOPED_TRACE("a join that leaves before the start, and one that stays silent, free the seat");
        TestPeer host(server.port(), "test", "127.0.0.9"), quitter(server.port(), "test", "127.0.0.10"),
            silent(server.port(), "test", "127.0.0.11"), friendPeer(server.port(), "test", "127.0.0.12");
        host.Create("4242", 2, false);
        quitter.Join("4242");
        quitter.Send(LeaveRoomMsg{});
        EXPECT_TRUE(host.WaitFor<PlayerLeftMsg>()) << "the host is told";
        EXPECT_GT(silent.Join("4242"), 0) << "the seat is free again";
        // It never starts the game: after 10 s it goes, the host is told, and the friend gets in.
        // (The server looks when a member is heard from; the game's host pings every second.)
        bool gone = false;
        for (int i = 0; i < 26 && !gone; ++i) {
            host.Send(PingMsg{0.0});
            gone = bool(silent.WaitFor<LeftMsg>({}, 0.5));
        }
        EXPECT_TRUE(gone);
        EXPECT_TRUE(host.WaitFor<PlayerLeftMsg>());
        EXPECT_GT(friendPeer.Join("4242"), 0);
    }
    {
        SCOPED_TRACE("guesses from many addresses share one budget");
        TestPeer waiting(server.port(), "test", "127.0.1.1");
        waiting.Create("7777", 2, false);
        int refused = 0, guesses = 0;
        for (int a = 2; a < 40 && refused == 0; ++a) {
            TestPeer guesser(server.port(), "test", ("127.0.1." + std::to_string(a)).c_str());
            guesser.Send(JoinRoomMsg{std::to_string(1000 + a)});
            auto f = guesser.WaitFor<OpFailedMsg>();
            ASSERT_TRUE(f);
            ++guesses;
            if (f->code == code::kRateLimited) ++refused;
        }
        EXPECT_EQ(refused, 1);
        EXPECT_LE(guesses, 24) << "the whole server's budget (20, and a little refilled) ran out";
    }
}

// Rooms belong to the process, not to a port: the players of a room may come through different
// ENet hosts of it. A host is serviced only while datagrams wait on it or its timers are due, so a
// host quiet for a while must still answer at once, and the other hosts' peers hear what it hears.
TEST(ServerRelay, ARoomSpansTheServersHostsAndAQuietHostStillAnswers) {
    ServerProcess server({"--hosts", "3"});
    ASSERT_EQ(server.ports().size(), 3u);
    Room room(server.ports()[0], server.ports()[1], "spread");
    room.host.Send(StreamMsg{0, room.hostRacket, 0, {Vec3{1, 2, 3}, Vec3{}}});
    auto tick = room.guest.WaitFor<StreamMsg>([&](auto& m) { return m.viewId == room.hostRacket; });
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->sender, room.host.actor);
    room.Sync();

    TestPeer::PumpFor(0.3);
    TestPeer late(server.ports()[2]);
    late.Join("spread");
    auto refused = late.WaitFor<OpFailedMsg>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, code::kFull);

    room.guest.Send(LeaveRoomMsg{});
    auto left = room.host.WaitFor<PlayerLeftMsg>();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, room.guest.actor);
}

TEST(ServerRelay, ShutdownClosesEveryConnectionWithAReasonAndExitsZero) {
    ServerProcess server;
    TestPeer a(server.port()), b(server.port());
    a.Create("stop");
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_TRUE(TestPeer::PumpUntil([&] { return a.disconnected() && b.disconnected(); }, 3.0));
    EXPECT_EQ(a.disconnectData(), uint32_t(DisconnectReason::Shutdown));
    EXPECT_EQ(b.disconnectData(), uint32_t(DisconnectReason::Shutdown));
}

}  // namespace
}  // namespace swerve::nettest

namespace swerve::nettest {
namespace {

// The protocol's document lists the table the server enforces; a call added to one and not the
// other shows here.
TEST(ServerProtocolDoc, ListsEveryCallAndTemplateOfTheTable) {
    std::ifstream in(std::string(SWERVE_SOURCE_DIR) + "/server/PROTOCOL.md");
    std::stringstream s;
    s << in.rdbuf();
    const std::string doc = s.str();
    const auto& table = GameCallTable();
    for (size_t i = 0; i < table.calls().size(); ++i) {
        const CallRow& c = table.calls()[i];
        const std::string row = "| " + std::to_string(i) + " | " + c.name + " | " + c.viewKind + " | " +
                                CallTable::SignatureText(c.args) + " | " + CallTargetName(c.target) + " | " +
                                CallSenderName(c.sender) + " | " + std::to_string(c.maxPerMember) + " |";
        EXPECT_NE(doc.find(row), std::string::npos) << row;
    }
    for (const TemplateRow& t : table.templates()) {
        const std::string row = "| " + t.name + " | " + t.viewKind + " | " + CallSenderName(t.creator) + " | " +
                                std::to_string(t.maxPerMember) + " | ";
        EXPECT_NE(doc.find(row), std::string::npos) << row;
    }
}

}  // namespace
}  // namespace swerve::nettest
