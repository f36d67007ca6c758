// MatchLink: the match screen's wire, between the match (GameCtrl) and the room. It sits before
// the match on the match controller's object and hands it over as its MatchWire before the match
// wakes: it says what this device is in the match, binds the start's and the round's calls (and
// the other player's profile, which can reach this screen after the lobby has gone), tells their
// senders apart for the match, and sends, creates and removes through the room for it.
#pragma once

#include <cstdint>

#include "match/MatchWire.h"
#include "platform/core/Engine.h"

namespace swerve {

class GameCtrl;
namespace net {
class NetView;
}

class MatchLink : public ComponentT<MatchLink>, public MatchWire {
public:
    MatchLink() = default;
    MatchLink(const MatchLink& other) : ComponentT<MatchLink>(other) {}

    // ---- what the match sends ----
    MatchRole Role() const override;
    void SendLoaded() override;
    void SendSeed(int32_t seed) override;
    void SendRacketMade() override;
    Object* MakeOwnRacket(Vector3 at) override;
    void RequestBall(int32_t direction) override;
    bool MakeBall(Vector3 at, Quaternion rotation) override;
    void SendBallMade(int32_t direction) override;
    void DestroyForBoth(Object& o) override;
    void Leave() override;

    // ---- what comes in; senders are the server-stamped actors ----
    void RPCLoadComplete(int32_t sender);
    void RPCSetRandSeed(int32_t seed, int32_t sender);
    void RPCFindEnemyRacket();
    void RPCCreateBall(int32_t direction, int32_t sender);
    void RPCFindBall(int32_t direction, int32_t sender);
    net::NetView* View() const { return view; }

    void Awake() override;

private:
    GameCtrl* game = nullptr;
    net::NetView* view = nullptr;
};

}  // namespace swerve
