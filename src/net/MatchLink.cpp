/*
 * Passes the match's start and round steps through the room and hands the incoming ones to
 * GameCtrl. Awake finds the match, gives it this wire and, in a networked match, binds the calls
 * to the view. Each sending method names who should hear it, and the receiving methods turn the
 * sender's actor number into the fact the match needs, such as whether the host sent it. The game
 * and view pointers stay null when not found, and the calls then do nothing.
 */
#include "net/MatchLink.h"

#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "net/MatchMgr.h"
#include "platform/core/Log.h"
#include "platform/net/NetView.h"
#include "platform/net/Network.h"
#include "platform/net/RoomClient.h"

namespace swerve {

void MatchLink::Awake() {
    game = object().GetComponent<GameCtrl>();
    view = object().GetComponent<net::NetView>();
    if (!game) return;
    // The wire is set before the role is tested, so a match against the computer can also ask for
    // its role and leave.
    game->SetWire(this);
    if (Role() == MatchRole::Computer) return;
    if (!view) {
        Log::Line(LogLevel::Error, "match: a networked match screen without its view; its calls go unheard");
        return;
    }
    net::RoomClient& client = net::RoomClient::Of(engine());
    client.SetStreamRate(70);
    client.SetSendRate(15);
    Ref<MatchLink> self(this);
    using net::ArgType;
    view->BindRaw("RPCLoadComplete", {}, [self](const net::NetArgs&, const net::NetMessageInfo& info) {
        if (MatchLink* l = self.Get()) l->RPCLoadComplete(info.sender);
    });
    view->BindRaw("RPCSetRandSeed", {ArgType::I32}, [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
        if (MatchLink* l = self.Get()) l->RPCSetRandSeed(std::get<int32_t>(a[0]), info.sender);
    });
    view->Bind("RPCFindEnemyRacket", this, &MatchLink::RPCFindEnemyRacket);
    // The late profile arrives on a view of its own object. Its callback captures nothing, because
    // TakeEnemyProfile is static and finds the services itself.
    if (Object* late = engine().Get(game->lateProfileView)) {
        if (auto* lateView = late->GetComponent<net::NetView>()) {
            lateView->BindRaw("RPCSetProfile", {ArgType::String, ArgType::I32},
                              [](const net::NetArgs& a, const net::NetMessageInfo&) {
                                  MatchMgr::TakeEnemyProfile(std::get<std::string>(a[0]), std::get<int32_t>(a[1]));
                              });
        }
    }
    view->BindRaw("RPCCreateBall", {ArgType::I32}, [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
        if (MatchLink* l = self.Get()) l->RPCCreateBall(std::get<int32_t>(a[0]), info.sender);
    });
    view->BindRaw("RPCFindBall", {ArgType::I32}, [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
        if (MatchLink* l = self.Get()) l->RPCFindBall(std::get<int32_t>(a[0]), info.sender);
    });
}

// ---- out ------------------------------------------------------------------------------------

MatchRole MatchLink::Role() const {
    // The room is asked at each call, so the answer turns to Computer once this device is no
    // longer in one.
    if (!Network::InRoom()) return MatchRole::Computer;
    return Network::IsHost() ? MatchRole::Host : MatchRole::Guest;
}

void MatchLink::SendLoaded() {
    if (view) view->RPC("RPCLoadComplete", net::CallTarget::All);
}

void MatchLink::SendSeed(int32_t seed) {
    // The seed also comes back to the device that sent it, so both take it in through
    // RPCSetRandSeed.
    if (view) view->RPC("RPCSetRandSeed", net::CallTarget::All, seed);
}

void MatchLink::SendRacketMade() {
    // This goes to the others alone, as the receiver treats the call as news of the enemy's
    // racket.
    if (view) view->RPC("RPCFindEnemyRacket", net::CallTarget::Others);
}

Object* MatchLink::MakeOwnRacket(Vector3 at) {
    return net::RoomClient::Of(engine()).Instantiate("Racket", at, Quaternion::identity());
}

void MatchLink::RequestBall(int32_t direction) {
    // The request is addressed to the host, even when the host itself makes it; RPCCreateBall
    // tells the two cases apart by comparing the sender with the local actor.
    if (view) view->RPC("RPCCreateBall", net::CallTarget::Host, direction);
}

bool MatchLink::MakeBall(Vector3 at, Quaternion rotation) {
    return net::RoomClient::Of(engine()).Instantiate("MultiBall", at, rotation) != nullptr;
}

void MatchLink::SendBallMade(int32_t direction) {
    if (view) view->RPC("RPCFindBall", net::CallTarget::All, direction);
}

void MatchLink::DestroyForBoth(Object& o) { net::RoomClient::Of(engine()).Destroy(o); }

void MatchLink::Leave() {
    net::RoomClient& client = net::RoomClient::Of(engine());
    // The test makes a second call harmless once the room has been left.
    if (client.InRoom()) client.LeaveRoom();
}

// ---- in -------------------------------------------------------------------------------------

void MatchLink::RPCLoadComplete(int32_t sender) {
    if (game) game->TakeLoadComplete(sender);
}

void MatchLink::RPCSetRandSeed(int32_t seed, int32_t sender) {
    if (game) game->TakeSeed(seed, sender == net::RoomClient::Of(engine()).HostActor());
}

void MatchLink::RPCFindEnemyRacket() {
    if (game) game->TakeEnemyRacket();
}

void MatchLink::RPCCreateBall(int32_t direction, int32_t sender) {
    if (game) game->TakeBallRequest(direction, sender == net::RoomClient::Of(engine()).LocalActor());
}

void MatchLink::RPCFindBall(int32_t direction, int32_t sender) {
    if (!game) return;
    // The newest networked ball: the host removes each round's ball before it makes the next, but
    // a removal and a creation can land in one frame.
    BallCtrl* found = nullptr;
    // The first ball with a view is taken whatever its id, then only a higher id replaces it: ids
    // 5, 9 and 7 leave 9.
    int32_t newest = 0;
    for (BallCtrl* b : engine().FindObjectsOfType<BallCtrl>(true)) {
        const auto* v = b->object().GetComponent<net::NetView>();
        // A ball without a view is not networked and cannot be the one announced.
        if (!v) continue;
        if (!found || v->ViewId() > newest) {
            found = b;
            newest = v->ViewId();
        }
    }
    // The pointer is still null if no networked ball was found; the match is told all the same.
    game->TakeBallMade(found, direction, sender == net::RoomClient::Of(engine()).HostActor());
}

}  // namespace swerve
