// RemoteValues: what the other device sends is checked here before the match uses it. The server
// passes any finite numbers, so a peer with a bug (or a forged client) can still send a ball far
// outside the stage, a racket outside its square or a curve that no finger can draw; each value is
// brought back to what the game could have produced itself. Nothing here throws or asserts: a
// value that cannot be used is reported as absent and the caller drops the message and logs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "match/StageBounds.h"
#include "platform/math/Vector3.h"

namespace swerve {
class Random;
}

namespace swerve::RemoteValues {

using StageBounds = swerve::StageBounds;

// The value when all three parts are finite numbers; otherwise nothing.
std::optional<Vector3> Finite(Vector3 v);

// A ball position: finite, then clamped into the stage.
std::optional<Vector3> BallPosition(Vector3 p, const StageBounds& stage);

// A racket position: finite, then its x and y clamped to the square of half side maxMove about its
// base, and z set to the base's (a racket never leaves its end).
std::optional<Vector3> RacketPosition(Vector3 p, Vector3 base, float maxMove);

// A curve amount as the game's own racket makes it: finite, z dropped, each of x and y within
// ±maxAxis (the racket's own limit), keeping its direction when it is cut.
std::optional<Vector3> CurveAmount(Vector3 c, float maxAxis);

// A velocity: finite (its length too) and no longer than maxSpeed (units/s); longer ones keep their direction.
std::optional<Vector3> Velocity(Vector3 v, float maxSpeed);

// The measured one-way delay in milliseconds: 0..MAX_DELAY_MS. A larger one is cut, so that a
// forged value cannot make the curve prediction (one step per physics step of delay) run long.
constexpr int64_t MAX_DELAY_MS = 500;
int64_t DelayMs(int64_t ms);

// The age of a state tick, seconds, from its send time on the shared clock: 0..MAX_TICK_AGE. The
// server already holds send times to the last second; a forged or far-off one must still not
// carry a racket or a ball off by its age.
constexpr double MAX_TICK_AGE = 1.0;
double TickAge(double now, double sendTime);

// The opponent's profile as received: the nickname cleaned and cut as a stored one is (valid
// UTF-8, visible characters only, at most ten UTF-16 units), the flag index checked against the
// flags there are (an index outside 0..flagCount-1 becomes flag 0, the default). A name with
// nothing visible in it would leave the opponent's label blank: a name is drawn from `names` then.
std::string Nickname(std::string_view received, Random& names);
int32_t FlagIndex(int32_t received, int flagCount);

}  // namespace swerve::RemoteValues
