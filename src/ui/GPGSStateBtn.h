// GPGSStateBtn: a marker on a lobby button of the game-services platform; the sign-in and
// leaderboard code reads which operation the button stands for.
#pragma once

#include "platform/core/Engine.h"
#include "run/GameTypes.h"

namespace swerve {

class GPGSStateBtn : public ComponentT<GPGSStateBtn> {
public:
    GPGSLoginStateByComp loginState = GPGSLoginStateByComp::ShowLeaderBoard;
};

}  // namespace swerve
