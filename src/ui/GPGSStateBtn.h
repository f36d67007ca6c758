// GPGSStateBtn: a marker on a lobby button of the game-services platform; the sign-in and
// leaderboard code reads which operation the button stands for.
#pragma once

#include <cstdint>

#include "platform/core/Engine.h"

namespace swerve {

enum class GPGSLoginStateByComp : int32_t { ShowLeaderBoard = 0 };

class GPGSStateBtn : public ComponentT<GPGSStateBtn> {
public:
    GPGSLoginStateByComp loginState = GPGSLoginStateByComp::ShowLeaderBoard;
};

}  // namespace swerve
