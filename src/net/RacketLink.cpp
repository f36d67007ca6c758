#include "net/RacketLink.h"

#include "net/RemoteValues.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "racket/RacketCtrl.h"

namespace swerve {

void RacketLink::Awake() {
    auto* view = object().GetComponent<net::NetView>();
    RacketCtrl* racket = object().GetComponent<RacketCtrl>();
    if (!view || !racket || racket->IsAIBattle()) return;
    // A networked racket is the local player's on the device that made it.
    racket->isMine = view->IsMine();
    Ref<RacketCtrl> target(racket);
    view->SetObserver([target](net::NetStream& stream, const net::NetMessageInfo& info) {
        RacketCtrl* r = target.Get();
        if (!r) return;
        if (stream.IsWriting()) {
            stream.Write(r->object().position());
            stream.Write(r->Velocity());
            return;
        }
        const Vector3 position = stream.Read<Vector3>();
        const Vector3 v = stream.Read<Vector3>();
        if (!stream.ok() || r->isMine) return;
        // Another device's racket stays on its end, within its square, and moves no faster than
        // a racket can: its velocity is its movement in one frame, at most across the square.
        const auto p = RemoteValues::RacketPosition(position, Vector3(0, 0, r->FirstZ()), r->maxMoveValue);
        const auto u = RemoteValues::Velocity(Vector3(v.x, v.y, 0), 2.0f * r->maxMoveValue);
        if (!p || !u) return;
        r->ApplyStreamTick(*p, *u, RemoteValues::TickAge(net::RoomClient::Of(r->engine()).Time(), info.sentServerTime));
    });
}

}  // namespace swerve
