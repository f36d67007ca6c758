// The order a real swerve-server on loopback gives a room: one sequence for everyone, the room's
// cache before live traffic for a joiner, nothing of a leaver left behind, join random decided in
// one place, and a vanished peer noticed in time.
#include <gtest/gtest.h>

#include <chrono>

#include "net/ServerProcess.h"
#include "net/TestPeer.h"
#include "protocol/GameCallTable.h"

namespace swerve::nettest {
namespace {

uint8_t Call(const char* name) { return *GameCallTable().FindCall(name); }

RpcMsg Hit(int32_t ball, float who, float i) {
    return RpcMsg{0,
                  0,
                  ball,
                  Call("RPCRacketHit"),
                  uint8_t(CallTarget::All),
                  {Vec3{who, i, 0}, Vec3{}, Vec3{}, 0.0, int32_t{0}, 0.0, Vec3{}}};
}

// (sender, index, sequence) of every racket-hit call a peer received, in arrival order.
std::vector<std::tuple<int32_t, int, uint32_t>> Hits(TestPeer& p) {
    std::vector<std::tuple<int32_t, int, uint32_t>> out;
    for (auto& r : p.inbox()) {
        if (auto* m = std::get_if<RpcMsg>(&r.message); m && m->callId == Call("RPCRacketHit")) {
            out.emplace_back(m->sender, int(std::get<Vec3>(m->args[0]).y), m->seq);
        }
    }
    return out;
}

TEST(ServerOrder, TwoSendersOneSequenceForEveryReceiver) {
    ServerProcess server;
    TestPeer a(server.port()), b(server.port()), c(server.port());
    a.Create("order", 3);
    b.Join("order");
    c.Join("order");
    const int32_t ball = a.actor * kViewsPerActor + 1;
    a.Send(InstantiateMsg{0, 0, ball, "MultiBall", {}, {0, 0, 0, 1}});
    ASSERT_TRUE(c.WaitFor<InstantiateMsg>());
    ASSERT_TRUE(b.WaitFor<InstantiateMsg>());
    constexpr int kCalls = 1000;
    // Both send at once, in packets of 50, paced a little under the server's message rate.
    for (int i = 0; i < kCalls; i += 50) {
        std::vector<uint8_t> pa, pb;
        for (int k = i; k < i + 50; ++k) {
            Encode(Hit(ball, 1, float(k)), pa);
            Encode(Hit(ball, 2, float(k)), pb);
        }
        a.SendRaw(pa);
        b.SendRaw(pb);
        if (i >= 400) TestPeer::PumpFor(0.45);
    }
    for (TestPeer* p : {&a, &b, &c}) {
        EXPECT_TRUE(TestPeer::PumpUntil([&] { return Hits(*p).size() == 2 * size_t(kCalls); }, 20.0))
            << Hits(*p).size();
    }
    const auto reference = Hits(a);
    EXPECT_EQ(Hits(b), reference);
    EXPECT_EQ(Hits(c), reference);
    // Each sender's calls keep their own order inside the one sequence, and sequence numbers rise.
    int next[3] = {0, 0, 0};
    uint32_t lastSeq = 0;
    for (auto& [sender, index, seq] : reference) {
        const int who = sender == a.actor ? 1 : 2;
        EXPECT_EQ(index, next[who]++);
        EXPECT_GT(seq, lastSeq);
        lastSeq = seq;
    }
    EXPECT_EQ(next[1], kCalls);
    EXPECT_EQ(next[2], kCalls);
}

// Where in a peer's inbox the first message satisfying `pred` is (inbox size when none).
template <typename F>
size_t IndexOf(TestPeer& p, F pred) {
    for (size_t i = 0; i < p.inbox().size(); ++i) {
        if (pred(p.inbox()[i].message)) return i;
    }
    return p.inbox().size();
}

TEST(ServerOrder, AJoinerGetsTheCacheBeforeLiveTrafficAndNothingOfALeaver) {
    ServerProcess server;
    TestPeer a(server.port()), b(server.port());
    a.Create("cache", 4);  // never fills, so never seals
    b.Join("cache");
    const int32_t ball = a.actor * kViewsPerActor + 1;
    const int32_t racketA = a.actor * kViewsPerActor + 2;
    const int32_t racketB = b.actor * kViewsPerActor + 1;
    a.Send(InstantiateMsg{0, 0, ball, "MultiBall", {}, {0, 0, 0, 1}});
    a.Send(InstantiateMsg{0, 0, racketA, "Racket", {}, {0, 0, 0, 1}});
    b.Send(InstantiateMsg{0, 0, racketB, "Racket", {}, {0, 0, 0, 1}});
    const RpcMsg start{0, 0, kMatchMgrViewId, Call("RPCStartGame"), uint8_t(CallTarget::AllBuffered), {}};
    a.Send(start);
    b.Send(start);
    ASSERT_TRUE(a.WaitFor<RpcMsg>([&](auto& m) { return m.sender == b.actor; }));

    {
        SCOPED_TRACE("late joiner");
        TestPeer c(server.port());
        c.Send(JoinRoomMsg{"cache"});
        // Live traffic right behind the join.
        a.Send(Hit(ball, 1, 5));
        ASSERT_TRUE(TestPeer::PumpUntil([&] { return !Hits(c).empty(); }, 3.0));
        auto& in = c.inbox();
        const size_t joined = IndexOf(c, [](auto& m) { return std::holds_alternative<JoinedMsg>(m); });
        const size_t done = IndexOf(c, [](auto& m) { return std::holds_alternative<ReplayDoneMsg>(m); });
        const size_t live = IndexOf(c, [](auto& m) {
            auto* r = std::get_if<RpcMsg>(&m);
            return r && r->callId == Call("RPCRacketHit");
        });
        ASSERT_LT(joined, done);
        ASSERT_LT(done, live);
        // Between them: three creations, then the two buffered calls, in the room's order.
        std::vector<MsgType> replay;
        uint32_t lastSeq = 0;
        for (size_t i = joined + 1; i < done; ++i) {
            replay.push_back(TypeOf(in[i].message));
            const uint32_t seq = std::visit(
                [](auto& m) -> uint32_t {
                    if constexpr (requires { m.seq; }) return m.seq;
                    else return 0;
                },
                in[i].message);
            EXPECT_GT(seq, lastSeq);
            lastSeq = seq;
        }
        EXPECT_EQ(replay, (std::vector<MsgType>{MsgType::Instantiate, MsgType::Instantiate, MsgType::Instantiate,
                                                MsgType::Rpc, MsgType::Rpc}));
        c.Send(LeaveRoomMsg{});
        ASSERT_TRUE(c.WaitFor<LeftMsg>());
    }
    {
        SCOPED_TRACE("after b leaves");
        b.Send(LeaveRoomMsg{});
        // a hears that b left, then b's racket goes.
        ASSERT_TRUE(a.WaitFor<DestroyMsg>([&](auto& m) { return m.viewId == racketB; }));
        const size_t left = IndexOf(a, [&](auto& m) {
            auto* l = std::get_if<PlayerLeftMsg>(&m);
            return l && l->actor == b.actor;
        });
        EXPECT_LT(left, a.inbox().size());
        TestPeer d(server.port());
        d.Send(JoinRoomMsg{"cache"});
        ASSERT_TRUE(d.WaitFor<ReplayDoneMsg>());
        std::vector<int32_t> created, callers;
        for (auto& r : d.inbox()) {
            if (auto* m = std::get_if<InstantiateMsg>(&r.message)) created.push_back(m->viewId);
            if (auto* m = std::get_if<RpcMsg>(&r.message)) callers.push_back(m->sender);
        }
        EXPECT_EQ(created, (std::vector<int32_t>{ball, racketA}));
        EXPECT_EQ(callers, std::vector<int32_t>{a.actor});
    }
}

TEST(ServerOrder, TheHostPassesToTheOldestAndAnEmptyRoomGoes) {
    ServerProcess server;
    TestPeer a(server.port()), b(server.port()), c(server.port());
    a.Create("hosts", 3);
    b.Join("hosts");
    c.Join("hosts");
    a.Send(LeaveRoomMsg{});
    auto hb = b.WaitFor<HostChangedMsg>();
    auto hc = c.WaitFor<HostChangedMsg>();
    ASSERT_TRUE(hb && hc);
    EXPECT_EQ(hb->actor, b.actor);
    EXPECT_EQ(hc->actor, b.actor);
    // A host's call now comes from b only.
    c.Send(RpcMsg{0, 0, kGameCtrlViewId, Call("RPCFindBall"), uint8_t(CallTarget::All), {int32_t{1}}});
    b.Send(RpcMsg{0, 0, kGameCtrlViewId, Call("RPCFindBall"), uint8_t(CallTarget::All), {int32_t{2}}});
    auto got = c.WaitFor<RpcMsg>();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sender, b.actor);
    b.Send(LeaveRoomMsg{});
    c.Send(LeaveRoomMsg{});
    ASSERT_TRUE(c.WaitFor<LeftMsg>());
    EXPECT_EQ(server.Status()["rooms"], 0);
    // The name is free again.
    EXPECT_NE(a.Create("hosts"), 0);
}

TEST(ServerOrder, SimultaneousJoinRandomRequestsAreDecidedInOnePlace) {
    ServerProcess server;
    {
        SCOPED_TRACE("two rooms with a seat each: the oldest fills first; a room of more seats is never offered");
        TestPeer many(server.port()), older(server.port()), newer(server.port()), x(server.port()), y(server.port());
        many.Create("many", 16);
        older.Create("old", 2);
        newer.Create("new", 2);
        x.Send(JoinRandomMsg{});
        y.Send(JoinRandomMsg{});
        auto jx = x.WaitFor<JoinedMsg>();
        auto jy = y.WaitFor<JoinedMsg>();
        ASSERT_TRUE(jx && jy);
        EXPECT_EQ(jx->name, "old");
        EXPECT_EQ(jy->name, "new");
    }
    {
        SCOPED_TRACE("one seat: one gets it, the other hears there is none");
        TestPeer waiting(server.port()), x(server.port()), y(server.port());
        waiting.Create("wait", 2);
        x.Send(JoinRandomMsg{});
        y.Send(JoinRandomMsg{});
        ASSERT_TRUE(TestPeer::PumpUntil(
            [&] {
                return x.inbox().size() + y.inbox().size() >= 2 &&
                       (x.Count<JoinedMsg>() + x.Count<OpFailedMsg>()) == 1 &&
                       (y.Count<JoinedMsg>() + y.Count<OpFailedMsg>()) == 1;
            },
            3.0));
        EXPECT_EQ(x.Count<JoinedMsg>() + y.Count<JoinedMsg>(), 1u);
        TestPeer& loser = x.Count<JoinedMsg>() ? y : x;
        auto f = loser.WaitFor<OpFailedMsg>();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->code, code::kNoRandomRoom);
    }
}

// A peer that falls silent keeps its seat through the grace (a phone in the background, a stopped
// process) and is gone soon after it.
TEST(ServerOrder, AVanishedPeerKeepsItsSeatThroughTheGraceAndIsGoneSoonAfter) {
    ServerProcess server;
    TestPeer a(server.port());
    auto b = std::make_unique<TestPeer>(server.port());
    a.Create("drop");
    b->Join("drop");
    ASSERT_TRUE(a.WaitFor<PlayerEnteredMsg>());
    const auto start = std::chrono::steady_clock::now();
    b->Vanish();
    // The transport looks again at each resend, which it spaces out while it hears nothing.
    const double grace = kPeerTimeoutMinMs / 1000.0, limit = kPeerTimeoutMaxMs / 1000.0 + 10;
    EXPECT_FALSE(a.WaitFor<PlayerLeftMsg>({}, grace - 1.0)) << "still seated within the grace";
    auto left = a.WaitFor<PlayerLeftMsg>({}, limit - (grace - 1.0));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(left);
    EXPECT_LT(took, limit);
    // A vanished host's room is the remaining peer's.
    auto host = a.WaitFor<HostChangedMsg>({}, 0.1);
    EXPECT_FALSE(host);  // a was the host all along
}

}  // namespace
}  // namespace swerve::nettest
