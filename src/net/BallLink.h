// BallLink: the wire of one round's networked ball, the only code between the ball and the room.
// It sits beside the ball on the networked ball's template: it binds the ball's calls and its
// state stream, checks every value the other device sends for range before the ball sees it
// (drops and logs what cannot be used), sends the ball's hits and point reports, and measures
// the delay between the two devices (the guest asks once a second, the host answers).
//
// One racket hit travels as one call, RPCRacketHit: where the striker's racket stood, the ball as
// it left the racket, the shared clock at the hit and the curve, so the other copy takes it over
// whole or not at all.
#pragma once

#include <cstdint>

#include "ball/BallWire.h"
#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"

namespace swerve {

class BallCtrl;
namespace net {
class NetView;
class NetStream;
struct NetMessageInfo;
}  // namespace net

class BallLink : public ComponentT<BallLink>, public BallWire {
public:
    BallLink() = default;
    BallLink(const BallLink& other) : ComponentT<BallLink>(other) {}

    // ---- what the ball sends ----
    double Now() const override;
    void SendHit(const RacketHit& hit) override;
    void SendPoint(Vector3 at, bool loserIsHost) override;

    // ---- what comes in; senders are the server-stamped actors ----
    void RPCRacketHit(const RacketHit& received, int32_t sender);
    void RPCGetPointProcess(Vector3 at, bool loserIsHost, int32_t sender);
    void RPCGetPing(double serverTime, int32_t sender);
    void RPCSetPing(int64_t delayMs, int32_t sender);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void ObserveState(net::NetStream& stream, const net::NetMessageInfo& info);
    Sequence PingRoutine();

    BallCtrl* ball = nullptr;
    net::NetView* view = nullptr;
};

}  // namespace swerve
