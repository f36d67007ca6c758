/*
 * Turns incoming room calls and the state stream into checked values for the ball, and the ball's
 * hits, point reports and pings into outgoing calls. Awake makes this object the ball's wire and
 * registers callbacks that unpack the arguments and pass them on with the sender's actor number.
 * The range checks come from RemoteValues, with the court's bounds taken from the match. Start and
 * OnDestroy act only while the ball still names this link as its wire, so Awake has to run first.
 */
#include "net/BallLink.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "net/RemoteValues.h"
#include "platform/core/Log.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "racket/RacketCtrl.h"

namespace swerve {

namespace {

// A ball without a match controller gets default-constructed bounds, so callers need no null test
// of their own.
RemoteValues::StageBounds StageOf(const BallCtrl& ball) {
    const GameCtrl* game = ball.GameController();
    return game ? game->Stage() : RemoteValues::StageBounds{};
}

}  // namespace

// Against the computer this returns before SetWire, which also keeps Start from pinging and
// OnDestroy from touching the ball's wire.
void BallLink::Awake() {
    ball = object().GetComponent<BallCtrl>();
    view = object().GetComponent<net::NetView>();
    if (!ball || !view || ball->Role() == MatchRole::Computer) return;
    ball->SetWire(this);
    // The callbacks capture this Ref instead of the raw pointer and test what it yields, so a call
    // arriving after the component is gone does nothing.
    Ref<BallLink> self(this);
    using net::ArgType;
    // The type list, the std::get types below and the argument order in SendHit must change
    // together: std::get throws when the value at an index holds another type.
    view->BindRaw(
        "RPCRacketHit",
        {ArgType::Vec3, ArgType::Vec3, ArgType::Vec3, ArgType::F64, ArgType::I32, ArgType::F64, ArgType::Vec3},
        [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
            BallLink* link = self.Get();
            if (!link) return;
            RacketHit hit;
            hit.racket = std::get<net::Vec3>(a[0]);
            hit.at = std::get<net::Vec3>(a[1]);
            hit.velocity = std::get<net::Vec3>(a[2]);
            hit.speed = std::get<double>(a[3]);
            hit.hits = std::get<int32_t>(a[4]);
            hit.hitTime = std::get<double>(a[5]);
            hit.curve = std::get<net::Vec3>(a[6]);
            link->RPCRacketHit(hit, info.sender);
        });
    view->BindRaw("RPCGetPointProcess", {ArgType::Vec3, ArgType::Bool},
                  [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
                      if (BallLink* link = self.Get())
                          link->RPCGetPointProcess(std::get<net::Vec3>(a[0]), std::get<bool>(a[1]), info.sender);
                  });
    view->BindRaw("RPCGetPing", {ArgType::F64}, [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
        if (BallLink* link = self.Get()) link->RPCGetPing(std::get<double>(a[0]), info.sender);
    });
    view->BindRaw("RPCSetPing", {ArgType::I64}, [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
        if (BallLink* link = self.Get()) link->RPCSetPing(std::get<int64_t>(a[0]), info.sender);
    });
    // One observer serves both directions; ObserveState asks the stream whether it is writing or
    // reading.
    view->SetObserver([self](net::NetStream& stream, const net::NetMessageInfo& info) {
        if (BallLink* link = self.Get()) link->ObserveState(stream, info);
    });
}

void BallLink::Start() {
    // The guest measures the delay once its ball exists; the host answers (RPCGetPing).
    if (ball && ball->Wire() == this && !ball->isHost) StartSequence(PingRoutine());
}

// The wire is cleared only if it is still this one, so a link set later is left in place.
void BallLink::OnDestroy() {
    if (ball && ball->Wire() == this) ball->SetWire(nullptr);
}

// ---- out ------------------------------------------------------------------------------------

double BallLink::Now() const { return net::RoomClient::Of(engine()).Time(); }

// The call goes to the striker as well, whose own copy RPCRacketHit then discards by its sender.
void BallLink::SendHit(const RacketHit& hit) {
    if (!view) return;
    view->RPC("RPCRacketHit", net::CallTarget::All, hit.racket, hit.at, hit.velocity, hit.speed, hit.hits, hit.hitTime,
              hit.curve);
    net::RoomClient::Of(engine()).SendNow();
}

// The reporting device receives its own report too, and RPCGetPointProcess does not filter it out,
// so both devices take a point through the same path.
void BallLink::SendPoint(Vector3 at, bool loserIsHost) {
    if (!view) return;
    view->RPC("RPCGetPointProcess", net::CallTarget::All, at, loserIsHost);
    net::RoomClient::Of(engine()).SendNow();
}

// The loop has no exit of its own, and the first ping leaves after one second. Each ping carries
// the shared clock's reading at sending, which the host subtracts from its own.
Sequence BallLink::PingRoutine() {
    for (;;) {
        co_await WaitRealtime(1.0);
        // Sent at once, as the hits are: a ping that waited for the next send would count the wait.
        if (view && view->RPC("RPCGetPing", net::CallTarget::Host, Now())) net::RoomClient::Of(engine()).SendNow();
    }
}

// ---- in -------------------------------------------------------------------------------------

void BallLink::RPCRacketHit(const RacketHit& received, int32_t sender) {
    net::RoomClient& client = net::RoomClient::Of(engine());
    // The striker's copy is already there.
    if (!ball || sender == client.LocalActor()) return;
    const auto at = RemoteValues::BallPosition(received.at, StageOf(*ball));
    const auto v = RemoteValues::Velocity(received.velocity, BallCtrl::MAX_SPEED * 2.0f);
    const auto curve = RemoteValues::CurveAmount(received.curve, RacketCtrl::MAX_CURVE_AXIS);
    // Without an enemy racket to give the limits, the received position stands; otherwise the
    // checked result replaces it, and may be empty.
    std::optional<Vector3> racket = received.racket;
    const GameCtrl* game = ball->GameController();
    if (const RacketCtrl* enemy = game ? game->EnemyRacket() : nullptr) {
        racket = RemoteValues::RacketPosition(received.racket, Vector3(0, 0, enemy->FirstZ()), enemy->maxMoveValue);
    }
    // The finite tests must precede the clamp below: a NaN compares false with both limits and
    // would pass through it. One unusable value drops the whole hit, so the ball never takes over
    // half of one.
    if (!at || !v || !curve || !racket || !std::isfinite(received.speed) || !std::isfinite(received.hitTime) ||
        received.hits < 0) {
        Log::Line(LogLevel::Warning, "ball: a racket hit out of range from actor ", sender, " dropped");
        return;
    }
    RacketHit hit = received;
    hit.at = *at;
    hit.velocity = *v;
    hit.curve = *curve;
    hit.racket = *racket;
    // Sent at most a second ago by the shared clock, and not in its future.
    const double now = client.Time();
    // With now at 20.0 and a limit of one second, a hit time of 18.5 becomes 19.0, 20.3 becomes
    // 20.0 and 19.9 stays.
    hit.hitTime = std::clamp(hit.hitTime, now - RemoteValues::MAX_TICK_AGE, now);
    ball->TakeRemoteHit(hit);
}

// Unlike a hit, a report is not dropped here for its position: the result of the check goes to the
// ball as it is, with who reported and who lost kept apart.
void BallLink::RPCGetPointProcess(Vector3 at, bool loserIsHost, int32_t sender) {
    if (!ball || sender == 0) return;
    const bool senderIsHost = sender == net::RoomClient::Of(engine()).HostActor();
    ball->TakePointReport(RemoteValues::BallPosition(at, StageOf(*ball)), senderIsHost, loserIsHost);
}

void BallLink::RPCGetPing(double serverTime, int32_t sender) {
    net::RoomClient& client = net::RoomClient::Of(engine());
    if (!ball || !ball->isHost || sender == client.LocalActor() || !std::isfinite(serverTime)) return;
    GameCtrl* game = ball->GameController();
    // At most what the once-a-second ping needs: a guest that asks more often makes the host
    // answer no more (the answers would count against the host's own limits).
    if (game && !game->TakePingAnswer(engine().realtimeSinceStartup())) return;
    // The subtraction is done in double and only the small difference is narrowed, since a large
    // clock value in float would lose the milliseconds. Readings of 12.125 here and 12.0 in the
    // ping give 125 ms; fabs gives the same if they are swapped.
    const auto d = float(client.Time() - serverTime);
    const int64_t sample = RemoteValues::DelayMs(int64_t(std::fabs(d) * 1000.0f));
    // One filtered value for the match, so that a retransmitted ping does not swing the predictions.
    const int64_t smoothed = game ? game->AddPingSample(sample) : sample;
    // The answer goes to all, so the host sets its own delay through RPCSetPing as well and both
    // devices use the same filtered number.
    if (view && view->RPC("RPCSetPing", net::CallTarget::All, smoothed)) client.SendNow();
}

void BallLink::RPCSetPing(int64_t delayMs, int32_t sender) {
    if (!ball) return;
    if (sender != net::RoomClient::Of(engine()).HostActor()) {
        Log::Line(LogLevel::Warning, "ball: a delay from actor ", sender, ", not the host, dropped");
        return;
    }
    // The range limit is applied again on receipt, because for the guest this number is a remote
    // value like the others.
    const int64_t ms = RemoteValues::DelayMs(delayMs);
    ball->SetNetworkDelayMs(ms);
    if (GameCtrl* game = ball->GameController()) game->SetNetworkDelayMs(ms);
}

// GCC 12 takes the string alternative of a value built from a vector for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The host's tick is written and read field by field, so the order and types of the writes must
// match the reads exactly.
void BallLink::ObserveState(net::NetStream& stream, const net::NetMessageInfo& info) {
    if (!ball) return;
    if (stream.IsWriting()) {
        const BallTick t = ball->TickNow();
        stream.Write(t.position);
        stream.Write(t.velocity);
        stream.Write(t.speed);
        stream.Write(t.direction);
        stream.Write(t.hits);
        return;
    }
    BallTick t;
    t.position = stream.Read<Vector3>();
    t.velocity = stream.Read<Vector3>();
    t.speed = stream.Read<double>();
    t.direction = stream.Read<int32_t>();
    t.hits = stream.Read<int32_t>();
    // The stream's state is tested once, after the five reads and before a value is used.
    if (!stream.ok() || !ball->GameController()) return;
    const auto p = RemoteValues::BallPosition(t.position, StageOf(*ball));
    const auto v = RemoteValues::Velocity(t.velocity, BallCtrl::MAX_SPEED * 2.0f);
    // Direction is a sign, so anything but 1 or -1 discards the tick, and the ball keeps what it
    // had.
    if (!p || !v || !std::isfinite(t.speed) || (t.direction != 1 && t.direction != -1)) return;
    t.position = *p;
    t.velocity = *v;
    ball->FollowHostTick(t, info.sentServerTime);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace swerve
