// ShapeQueries: the geometry under PhysicsWorld, in double precision and in the shape's own frame
// (box centred at the origin, axis-aligned; sphere centred at the origin).
//
// A moving sphere of radius r against a box with half extents e is a point against the box grown
// by r: its faces pushed out by r, its edges rounded into capsules of radius r, its corners into
// spheres of radius r. The sweeps below find the exact first time the point meets that rounded
// box (no margin, no early start), so a bounce can be checked against a hand computation.
//
// Contents:
//   1. Vec3d and rotation helpers
//   2. Proximity   where a resting sphere is relative to a shape (gap, normal, closest point)
//   3. Sweeps      first time of impact of a moving sphere, for a sphere starting outside
#pragma once

#include <cmath>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace swerve::shapes {

// ---- 1. Vec3d and rotation helpers ----------------------------------------------------------

struct Vec3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vec3d() = default;
    constexpr Vec3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit constexpr Vec3d(Vector3 v) : x(v.x), y(v.y), z(v.z) {}

    constexpr double operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
    constexpr double& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }
    friend constexpr Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3d operator/(Vec3d a, double s) { return {a.x / s, a.y / s, a.z / s}; }
    constexpr Vec3d operator-() const { return {-x, -y, -z}; }

    Vector3 ToFloat() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
};

constexpr double Dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(Vec3d v) { return std::sqrt(Dot(v, v)); }

// A rotation in double; rotating by the identity is exact.
struct Rotation {
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
    constexpr Rotation() = default;
    explicit constexpr Rotation(Quaternion q) : x(q.x), y(q.y), z(q.z), w(q.w) {}

    Vec3d Apply(Vec3d v) const;
    Vec3d ApplyInverse(Vec3d v) const;
};

// ---- 2. Proximity ---------------------------------------------------------------------------

struct Proximity {
    // Distance between the sphere's surface and the shape's surface; negative when they overlap
    // (then minus the depth the sphere has to move along `normal` to just touch).
    double gap = 0.0;
    Vec3d normal;        // unit, from the shape towards the sphere's centre: the shortest way out
    Vec3d surfacePoint;  // the point of the shape's surface nearest the sphere's centre
};

// Sphere at `center` (box frame), radius r, against the box with half extents e. A centre inside
// the box leaves through the nearest face (ties: x, then y, then z; positive side at 0).
Proximity BoxProximity(Vec3d center, Vec3d e, double radius);
// Sphere at `center` (relative to the shape sphere's centre) against a sphere of radius shapeRadius.
// Concentric spheres separate along +y.
Proximity SphereProximity(Vec3d center, double shapeRadius, double radius);

// ---- 3. Sweeps ------------------------------------------------------------------------------

struct SweepHit {
    double t = 0.0;      // in units of `motion`: the centre is at origin + motion * t
    Vec3d normal;        // unit, from the shape towards the centre at the hit
    Vec3d surfacePoint;  // the touched point of the shape's surface
};

// First t in [0, tMax] at which the sphere (centre o + d * t) touches the box of half extents e.
// The sphere must start outside the grown box (gap > 0); a sphere that starts touching or
// overlapping is the caller's to handle with BoxProximity.
bool SweepSphereBox(Vec3d o, Vec3d d, double tMax, Vec3d e, double radius, SweepHit& hit);
// The same against a sphere of radius shapeRadius centred at the origin.
bool SweepSphereSphere(Vec3d o, Vec3d d, double tMax, double shapeRadius, double radius, SweepHit& hit);

}  // namespace swerve::shapes
