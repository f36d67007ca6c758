// Quaternion: a rotation as (x, y, z, w) 32-bit floats, w the scalar part.
//
// Orientation: the world is left-handed (x right, y up, z forward). A positive angle about an axis
// turns clockwise when seen from the tip of the axis looking back at the origin, so
// AngleAxis(90, up) * forward == right.
//
// Euler angles are in degrees and applied Z first, then X, then Y, all about the world axes:
// Euler(x, y, z) == AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward). EulerAngles()
// gives them back in 0..360.
//
// a * b rotates by b first, then by a. Inverse assumes a unit quaternion (it is the conjugate).
// operator== is approximate: dot > 1 - 1e-6, i.e. within about 0.16 degrees; q and -q (the same
// rotation) compare unequal, as in the engine the game was written for.
#pragma once

#include "platform/math/Vector3.h"

namespace swerve {

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    static constexpr float kDotEqualThreshold = 0.999999f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // angleDegrees about axis (normalised here); identity for a zero axis.
    static Quaternion AngleAxis(float angleDegrees, Vector3 axis);
    static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
    static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    // The rotation that turns forward (0, 0, 1) onto `forward` with its up as close to `up` as it
    // can. Identity for a zero forward; when up is parallel to forward, the shortest turn from
    // (0, 0, 1) onto forward.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    // The shortest rotation turning direction `from` onto direction `to`.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);

    static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static constexpr Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    // Angle in degrees between two rotations, 0..180.
    static float Angle(Quaternion a, Quaternion b);
    static Quaternion Normalize(Quaternion q);
    Quaternion Normalized() const { return Normalize(*this); }
    // Spherical interpolation along the shorter arc; t is clamped to 0..1.
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    // Turns from towards to by at most maxDegreesDelta, landing on to once it is within reach.
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);

    // Degrees, each in 0..360, such that Euler(EulerAngles()) is this rotation.
    Vector3 EulerAngles() const;

    friend constexpr Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend constexpr Quaternion& operator*=(Quaternion& a, Quaternion b) { return a = a * b; }

    // Rotates v; exact for the identity.
    friend constexpr Vector3 operator*(Quaternion q, Vector3 v) {
        const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
        const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
        const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
        const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        return {(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
    }

    friend constexpr bool operator==(Quaternion a, Quaternion b) { return Dot(a, b) > kDotEqualThreshold; }
    friend constexpr bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }
    static constexpr bool ExactlyEquals(Quaternion a, Quaternion b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

}  // namespace swerve
