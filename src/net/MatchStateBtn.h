// MatchStateBtn: a marker on a lobby button that connects to the room service; the button hands
// it to MatchMgr::ConnectServerAndBehavior.
#pragma once

#include "net/MatchState.h"
#include "platform/core/Engine.h"

namespace swerve {

class MatchStateBtn : public ComponentT<MatchStateBtn> {
public:
    MatchState matchState = MatchState::CreateRandRoom;
};

}  // namespace swerve
