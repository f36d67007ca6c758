// MatchCallback: the match screen's ear on the room. When the other player leaves a networked
// match, the one who stayed wins; when this device loses the room, it goes back to the lobby with
// a notice and no result. Against the computer neither changes anything: a match that began after
// a random room's wait ran out has nothing to do with the room any more.
#pragma once

#include "platform/core/Engine.h"
#include "platform/net/RoomCallbacks.h"

namespace swerve {

class GameCtrl;

class MatchCallback : public ComponentT<MatchCallback>, public net::RoomCallbacks {
public:
    Ref<GameCtrl> gameCtrl;

    MatchCallback() = default;
    MatchCallback(const MatchCallback& other) : ComponentT<MatchCallback>(other), gameCtrl(other.gameCtrl) {}

    void OnDisconnected(net::DisconnectCause cause) override;
    void OnPlayerLeftRoom(const net::NetPlayer& player) override;

    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override { gameCtrl.Remap(map); }
};

}  // namespace swerve
