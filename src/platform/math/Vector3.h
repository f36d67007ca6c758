// Vector3: a triple of 32-bit floats for positions (world units), velocities (units per second) and
// directions.
//
// Orientation: the world is LEFT-handed. x points right, y up, z forward (the camera looks along
// +z, the stage's long axis). Cross uses the usual component formula, so in these axes
// Cross(up, forward) == right and Cross(forward, right) == up.
//
// Conventions the game relies on:
//   - normalising a vector of length 1e-5 or less gives zero;
//   - operator== is approximate: squared difference below 1e-10; ExactlyEquals compares bits;
//   - Lerp clamps its factor to 0..1, LerpUnclamped does not;
//   - MoveTowards lands exactly on the target once it is within reach;
//   - Slerp turns the direction by the fraction of the angle between the two vectors and moves
//     the length linearly; when either vector is (nearly) zero it is a plain Lerp.
//
// A Vector2 converts to a Vector3 implicitly (z = 0); the other way drops z and must be written
// out, because it loses a component.
#pragma once

#include <cmath>

#include "platform/math/Mathf.h"
#include "platform/math/Vector2.h"

namespace swerve {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Below this length a vector is treated as having no direction.
    static constexpr float kEpsilon = 0.00001f;
    // Approximate equality threshold on the squared difference (1e-10, computed in floats).
    static constexpr float kEqualSqrThreshold = kEpsilon * kEpsilon;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}  // lossless, so implicit
    explicit constexpr operator Vector2() const { return {x, y}; }

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }

    constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }

    Vector3 Normalized() const {
        const float mag = Magnitude();
        if (mag > kEpsilon) return {x / mag, y / mag, z / mag};
        return zero();
    }
    void Normalize() { *this = Normalized(); }

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3& operator+=(Vector3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vector3& operator-=(Vector3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vector3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }

    friend constexpr bool operator==(Vector3 a, Vector3 b) {
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        const float dz = a.z - b.z;
        return dx * dx + dy * dy + dz * dz < kEqualSqrThreshold;
    }
    friend constexpr bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }
    static constexpr bool ExactlyEquals(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    constexpr void Scale(Vector3 s) {
        x *= s.x;
        y *= s.y;
        z *= s.z;
    }
    static constexpr Vector3 Min(Vector3 a, Vector3 b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static constexpr Vector3 Max(Vector3 a, Vector3 b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }

    static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
        if (v.SqrMagnitude() > maxLength * maxLength) return v.Normalized() * maxLength;
        return v;
    }

    // normal is expected to be unit length; its sign does not matter.
    static constexpr Vector3 Reflect(Vector3 direction, Vector3 normal) {
        return direction - normal * (2.0f * Dot(normal, direction));
    }

    // The part of v along onNormal (which need not be unit length); zero for a zero onNormal.
    static constexpr Vector3 Project(Vector3 v, Vector3 onNormal) {
        const float sqrMag = Dot(onNormal, onNormal);
        if (sqrMag < Mathf::Epsilon) return zero();
        return onNormal * Dot(v, onNormal) / sqrMag;
    }
    static constexpr Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
        const Vector3 toTarget = target - current;
        const float sqrDist = toTarget.SqrMagnitude();
        if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta)) {
            return target;
        }
        const float dist = std::sqrt(sqrDist);
        return current + toTarget / dist * maxDistanceDelta;
    }

    static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t) {
        const float magA = a.Magnitude();
        const float magB = b.Magnitude();
        if (magA < kEpsilon || magB < kEpsilon) return LerpUnclamped(a, b, t);
        const float length = Mathf::LerpUnclamped(magA, magB, t);
        const float cosine = Dot(a, b) / (magA * magB);
        if (cosine > 1.0f - kEpsilon) return LerpUnclamped(a, b, t);  // same direction: no axis to turn about
        const Vector3 fromDir = a / magA;
        Vector3 axis;
        float angle;
        if (cosine < -1.0f + kEpsilon) {
            // Opposite directions: any perpendicular axis is as good as another; take a fixed one so
            // the result is repeatable.
            axis = AnyPerpendicular(fromDir);
            angle = Mathf::PI * t;
        } else {
            axis = Cross(a, b).Normalized();
            angle = std::acos(cosine) * t;
        }
        // fromDir is perpendicular to axis, so the turn is fromDir * cos + (axis x fromDir) * sin.
        const Vector3 turned = fromDir * std::cos(angle) + Cross(axis, fromDir) * std::sin(angle);
        return turned * length;
    }
    static Vector3 Slerp(Vector3 a, Vector3 b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

    // Unsigned angle in degrees, 0..180; 0 when either vector has no direction.
    static float Angle(Vector3 from, Vector3 to) {
        const float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
        if (denominator < 1e-15f) return 0.0f;
        const float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
        return std::acos(cosine) * Mathf::Rad2Deg;
    }
    // Angle from -> to, signed by which way it turns about axis (positive: clockwise seen from
    // the tip of axis in these left-handed axes, as for rotations).
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
        const float unsignedAngle = Angle(from, to);
        return Dot(axis, Cross(from, to)) < 0.0f ? -unsignedAngle : unsignedAngle;
    }

    // A unit vector perpendicular to the unit vector n.
    static Vector3 AnyPerpendicular(Vector3 n) {
        if (std::fabs(n.z) > 0.70710678f) {
            const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
            return {0.0f, -n.z * k, n.y * k};
        }
        const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
        return {-n.y * k, n.x * k, 0.0f};
    }
};

}  // namespace swerve
