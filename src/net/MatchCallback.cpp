/*
 * Listens to the room from Awake until OnDestroy and turns a lost connection into ConnectionLost
 * and the other player's leaving into EndGame(true).
 */
#include "net/MatchCallback.h"

#include "match/GameCtrl.h"
#include "platform/core/Log.h"
#include "platform/net/RoomClient.h"

namespace swerve {

void MatchCallback::Awake() { net::RoomClient::Of(engine()).AddListener(*this, this); }

void MatchCallback::OnDestroy() { net::RoomClient::Of(engine()).RemoveListener(*this); }

void MatchCallback::OnDisconnected(net::DisconnectCause cause) {
    GameCtrl* game = gameCtrl.Get();
    // Once the match has ended, a dropped connection must not replace its result with the notice.
    if (!game || game->isAIBattle || game->IsEndGame()) return;
    Log::Line(LogLevel::Warning, "match: connection lost (", net::DisconnectCauseName(cause), ")");
    game->ConnectionLost();
}

void MatchCallback::OnPlayerLeftRoom(const net::NetPlayer&) {
    GameCtrl* game = gameCtrl.Get();
    if (!game || game->isAIBattle || game->IsEndGame()) return;
    game->EndGame(true);
}

}  // namespace swerve
