/*
 * Turns values received from the other device into ones the match can use. Vectors must pass the
 * finiteness test before they are clamped or scaled, since NaN slips through comparisons, and an
 * unusable one comes back as nullopt. Delays, ages, names and flag indexes always yield a plain
 * value instead.
 */
#include "net/RemoteValues.h"

#include <algorithm>
#include <cmath>

#include "ui/Nickname.h"

namespace swerve::RemoteValues {

std::optional<Vector3> Finite(Vector3 v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return std::nullopt;
    return v;
}

std::optional<Vector3> BallPosition(Vector3 p, const StageBounds& stage) {
    if (!Finite(p)) return std::nullopt;
    return Vector3(std::clamp(p.x, -stage.halfWidth, stage.halfWidth),
                   std::clamp(p.y, -stage.halfHeight, stage.halfHeight),
                   std::clamp(p.z, -stage.halfLength, stage.halfLength));
}

std::optional<Vector3> RacketPosition(Vector3 p, Vector3 base, float maxMove) {
    if (!Finite(p) || !Finite(base) || !std::isfinite(maxMove)) return std::nullopt;
    // std::clamp needs its low bound at or below the high one, so a negative maxMove counts by its
    // size.
    const float m = std::fabs(maxMove);
    return Vector3(std::clamp(p.x, base.x - m, base.x + m), std::clamp(p.y, base.y - m, base.y + m), base.z);
}

std::optional<Vector3> CurveAmount(Vector3 c, float maxAxis) {
    if (!Finite(c) || !std::isfinite(maxAxis)) return std::nullopt;
    const float m = std::fabs(maxAxis);
    const float largest = std::max(std::fabs(c.x), std::fabs(c.y));
    // Returning here also keeps a zero curve out of the division below. Past it, (6, 3) with limit
    // 2 is scaled by 2/6 to (2, 1).
    if (largest <= m) return Vector3(c.x, c.y, 0);
    return Vector3(c.x * (m / largest), c.y * (m / largest), 0);
}

std::optional<Vector3> Velocity(Vector3 v, float maxSpeed) {
    if (!Finite(v)) return std::nullopt;
    const float length = v.Magnitude();
    // A finite vector can still overflow its length; such a one is no velocity the game makes.
    if (!std::isfinite(length)) return std::nullopt;
    return length > maxSpeed ? v * (maxSpeed / length) : v;
}

int64_t DelayMs(int64_t ms) { return std::clamp<int64_t>(ms, 0, MAX_DELAY_MS); }

double TickAge(double now, double sendTime) {
    // NaN would pass through the clamp; a send time later than now gives age 0.
    if (!std::isfinite(now) || !std::isfinite(sendTime)) return 0;
    return std::clamp(now - sendTime, 0.0, MAX_TICK_AGE);
}

std::string Nickname(std::string_view received, Random& names) {
    // Lookup before :: ignores functions, so this Nickname is not the enclosing one.
    std::string name = Nickname::FromStore(received);
    return name.empty() ? Nickname::Drawn(names) : name;
}

int32_t FlagIndex(int32_t received, int flagCount) { return received >= 0 && received < flagCount ? received : 0; }

}  // namespace swerve::RemoteValues
