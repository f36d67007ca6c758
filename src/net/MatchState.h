// MatchState: what a connection to the room service is for, chosen by the button that starts it.
#pragma once

#include <cstdint>

namespace swerve {

enum class MatchState : int32_t {
    CreateRandRoom = 0,
    CreatePrivateRoom = 1,
    JoinRandRoom = 2,
    JoinPrivateRoom = 3,
};

}  // namespace swerve
