// MatchRole: what this device is in the match on screen. The match controller decides it once,
// when the match screen is created, and hands it to the ball and racket templates before any of
// them is cloned; the components act on the role they were given, never on the room state of the
// moment (which changes under them when the other player leaves).
#pragma once

#include <cstdint>

namespace swerve {

enum class MatchRole : uint8_t {
    Computer = 0,  // no room: the opponent is the computer, this device owns everything
    Host = 1,      // the room's creator: owns the ball, its racket stands at +myRacketPos
    Guest = 2,     // the joiner: follows the host's ball, sees the stage mirrored
};

constexpr bool IsNetworked(MatchRole role) { return role != MatchRole::Computer; }
// Who sets the ball's velocity at contacts: the host, or this device against the computer.
constexpr bool OwnsBall(MatchRole role) { return role != MatchRole::Guest; }

}  // namespace swerve
