// SignInStateBtn: a marker on a lobby button of the game-services platform; the sign-in and
// leaderboard code reads which operation the button stands for.
#pragma once

#include "platform/core/Engine.h"
#include "run/GameTypes.h"

namespace swerve {

class SignInStateBtn : public ComponentT<SignInStateBtn> {
public:
    SignInStateByComp loginState = SignInStateByComp::ShowLeaderBoard;
};

}  // namespace swerve
