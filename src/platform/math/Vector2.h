// Vector2: a pair of 32-bit floats, used for screen positions, touch deltas and the sideways (x, y)
// part of the ball's velocity.
//
// Orientation: x right, y up (the same axes as the world's x and y; see Vector3.h).
// Conventions the game relies on:
//   - normalising a vector of length 1e-5 or less gives zero (no division by a tiny length);
//   - operator== is approximate: squared difference below 1e-10; ExactlyEquals compares bits;
//   - Lerp clamps its factor to 0..1, LerpUnclamped does not;
//   - MoveTowards lands exactly on the target once it is within reach.
#pragma once

#include <cmath>

#include "platform/math/Mathf.h"

namespace swerve {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    // Below this length a vector is treated as having no direction.
    static constexpr float kEpsilon = 0.00001f;
    // Approximate equality threshold on the squared difference (1e-10, computed in floats).
    static constexpr float kEqualSqrThreshold = kEpsilon * kEpsilon;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }
    static constexpr Vector2 up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 right() { return {1.0f, 0.0f}; }

    constexpr float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }

    Vector2 Normalized() const {
        const float mag = Magnitude();
        if (mag > kEpsilon) return {x / mag, y / mag};
        return zero();
    }
    void Normalize() { *this = Normalized(); }

    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2& operator+=(Vector2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vector2& operator-=(Vector2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vector2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }

    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }

    friend constexpr bool operator==(Vector2 a, Vector2 b) {
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        return dx * dx + dy * dy < kEqualSqrThreshold;
    }
    friend constexpr bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }
    static constexpr bool ExactlyEquals(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }

    // Perpendicular turned a quarter counter-clockwise (x right, y up).
    static constexpr Vector2 Perpendicular(Vector2 v) { return {-v.y, v.x}; }

    static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
        if (v.SqrMagnitude() > maxLength * maxLength) return v.Normalized() * maxLength;
        return v;
    }

    // normal is expected to be unit length; its sign does not matter.
    static constexpr Vector2 Reflect(Vector2 direction, Vector2 normal) {
        return direction - normal * (2.0f * Dot(normal, direction));
    }

    static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        return LerpUnclamped(a, b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
    }

    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
        const Vector2 toTarget = target - current;
        const float sqrDist = toTarget.SqrMagnitude();
        if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta)) {
            return target;
        }
        const float dist = std::sqrt(sqrDist);
        return current + toTarget / dist * maxDistanceDelta;
    }

    // Unsigned angle in degrees, 0..180; 0 when either vector has no direction.
    static float Angle(Vector2 from, Vector2 to) {
        const float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
        if (denominator < 1e-15f) return 0.0f;
        float cosine = Dot(from, to) / denominator;
        cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
        return std::acos(cosine) * Mathf::Rad2Deg;
    }
};

}  // namespace swerve
