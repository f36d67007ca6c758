#include "platform/physics/ShapeQueries.h"

#include <algorithm>
#include <bit>

namespace swerve::shapes {
namespace {

// How far past a box face, relative to the box's size, the entry point may lie and still count as
// a face hit rather than an edge hit. At this distance the face and the rounded edge differ by
// (1e-9)^2 / 2r, far below float precision; it keeps rounding from sending a face hit to an edge
// test that then narrowly misses.
constexpr double kRegionTolerance = 1e-9;

Vec3d Clamp(Vec3d p, Vec3d e) {
    return {std::clamp(p.x, -e.x, e.x), std::clamp(p.y, -e.y, e.y), std::clamp(p.z, -e.z, e.z)};
}

// First t in [0, tMax] at which the point o + d t is within `radius` of `center`.
bool SweepPointSphere(Vec3d o, Vec3d d, double tMax, Vec3d center, double radius, double& t) {
    const Vec3d m = o - center;
    const double c = Dot(m, m) - radius * radius;
    if (c <= 0.0) {
        t = 0.0;
        return true;
    }
    const double b = Dot(m, d);
    if (b >= 0.0) return false;  // not closing in
    const double a = Dot(d, d);
    const double discriminant = b * b - a * c;
    if (discriminant < 0.0) return false;
    // The smaller root, in the form that does not cancel when the start is close to the surface.
    t = c / (-b + std::sqrt(discriminant));
    return t <= tMax;
}

// First t at which the point o + d t is within `radius` of the box edge parallel to `axis` that
// passes through `corner` (its coordinates on the other two axes), spanning -halfLength..halfLength.
// `closest` is the edge point nearest the hit.
bool SweepEdge(Vec3d o, Vec3d d, double tMax, int axis, Vec3d corner, double halfLength, double radius, double& t,
               Vec3d& closest) {
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    const double mx = o[i] - corner[i];
    const double my = o[j] - corner[j];
    const double c = mx * mx + my * my - radius * radius;
    double end;
    if (c > 0.0) {
        // Meet the infinite cylinder around the edge's line first.
        const double dx = d[i];
        const double dy = d[j];
        const double a = dx * dx + dy * dy;
        const double b = mx * dx + my * dy;
        if (a == 0.0 || b >= 0.0) return false;
        const double discriminant = b * b - a * c;
        if (discriminant < 0.0) return false;
        const double tc = c / (-b + std::sqrt(discriminant));
        if (tc > tMax) return false;
        const double h = o[axis] + d[axis] * tc;
        if (h >= -halfLength && h <= halfLength) {
            t = tc;
            closest = corner;
            closest[axis] = h;
            return true;
        }
        // Inside the cylinder but beyond an end: the capsule can only be met at that end's sphere.
        end = h > 0.0 ? halfLength : -halfLength;
    } else {
        // Already within the line's radius, so beyond one end of the edge (the caller's sphere
        // starts outside the grown box): only that end's sphere can be met.
        end = o[axis] > 0.0 ? halfLength : -halfLength;
    }
    Vec3d endPoint = corner;
    endPoint[axis] = end;
    if (!SweepPointSphere(o, d, tMax, endPoint, radius, t)) return false;
    closest = endPoint;
    return true;
}

}  // namespace

Vec3d Rotation::Apply(Vec3d v) const {
    const double x2 = x * 2.0, y2 = y * 2.0, z2 = z * 2.0;
    const double xx = x * x2, yy = y * y2, zz = z * z2;
    const double xy = x * y2, xz = x * z2, yz = y * z2;
    const double wx = w * x2, wy = w * y2, wz = w * z2;
    return {(1.0 - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
            (xy + wz) * v.x + (1.0 - (xx + zz)) * v.y + (yz - wx) * v.z,
            (xz - wy) * v.x + (yz + wx) * v.y + (1.0 - (xx + yy)) * v.z};
}

Vec3d Rotation::ApplyInverse(Vec3d v) const {
    Rotation conjugate = *this;
    conjugate.x = -x;
    conjugate.y = -y;
    conjugate.z = -z;
    return conjugate.Apply(v);
}

Proximity BoxProximity(Vec3d center, Vec3d e, double radius) {
    Proximity out;
    const Vec3d closest = Clamp(center, e);
    const Vec3d delta = center - closest;
    const double sqrDistance = Dot(delta, delta);
    if (sqrDistance > 0.0) {
        const double distance = std::sqrt(sqrDistance);
        out.gap = distance - radius;
        out.normal = delta / distance;
        out.surfacePoint = closest;
        return out;
    }
    // The centre is inside (or on) the box: leave through the nearest face.
    int axis = 0;
    double depth = e.x - std::fabs(center.x);
    for (int i = 1; i < 3; ++i) {
        const double d = e[i] - std::fabs(center[i]);
        if (d < depth) {
            depth = d;
            axis = i;
        }
    }
    const double sign = center[axis] >= 0.0 ? 1.0 : -1.0;
    out.gap = -depth - radius;
    out.normal = Vec3d{};
    out.normal[axis] = sign;
    out.surfacePoint = center;
    out.surfacePoint[axis] = sign * e[axis];
    return out;
}

Proximity SphereProximity(Vec3d center, double shapeRadius, double radius) {
    Proximity out;
    const double distance = Length(center);
    out.normal = distance > 0.0 ? center / distance : Vec3d{0.0, 1.0, 0.0};
    out.gap = distance - shapeRadius - radius;
    out.surfacePoint = out.normal * shapeRadius;
    return out;
}

bool SweepSphereBox(Vec3d o, Vec3d d, double tMax, Vec3d e, double radius, SweepHit& hit) {
    // 1. The box grown by the radius on every side (square edges): a quick reject, and the entry
    //    point that tells which part of the rounded box can be met.
    double tEnter = 0.0;
    double tExit = tMax;
    int entryAxis = -1;
    for (int i = 0; i < 3; ++i) {
        const double grown = e[i] + radius;
        if (d[i] == 0.0) {
            if (o[i] < -grown || o[i] > grown) return false;
            continue;
        }
        double t1 = (-grown - o[i]) / d[i];
        double t2 = (grown - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tEnter) {
            tEnter = t1;
            entryAxis = i;
        }
        tExit = std::min(tExit, t2);
        if (tEnter > tExit) return false;
    }

    // 2. Which axes the entry point lies outside the original box on. One: the face of that axis.
    //    Two: the edge between them. Three: the corner.
    const Vec3d p = o + d * tEnter;
    unsigned below = 0;
    unsigned above = 0;
    for (int i = 0; i < 3; ++i) {
        const double tolerance = kRegionTolerance * (1.0 + e[i]);
        if (p[i] < -e[i] - tolerance) below |= 1u << i;
        else if (p[i] > e[i] + tolerance) above |= 1u << i;
    }
    if (entryAxis >= 0) {
        // The entry face is outside by the radius; say so even when the radius is 0.
        const unsigned bit = 1u << entryAxis;
        below &= ~bit;
        above &= ~bit;
        (d[entryAxis] > 0.0 ? below : above) |= bit;
    }
    const unsigned outside = below | above;
    const int outsideCount = std::popcount(outside);

    if (outsideCount <= 1) {
        if (entryAxis < 0) {
            // Starts inside a face slab of the grown box: already overlapping (not expected of
            // callers). Report an immediate hit the shortest way out.
            const Proximity proximity = BoxProximity(o, e, radius);
            hit = {0.0, proximity.normal, proximity.surfacePoint};
            return true;
        }
        hit.t = tEnter;
        hit.normal = Vec3d{};
        hit.normal[entryAxis] = d[entryAxis] > 0.0 ? -1.0 : 1.0;
        hit.surfacePoint = Clamp(p, e);
        hit.surfacePoint[entryAxis] = hit.normal[entryAxis] * e[entryAxis];
        return true;
    }

    // 3. Edge or corner: the capsules of the edges there (a capsule's end spheres are the corners).
    Vec3d corner;
    for (int i = 0; i < 3; ++i) corner[i] = (above & (1u << i)) ? e[i] : -e[i];
    bool found = false;
    double bestT = tMax;
    Vec3d bestClosest;
    for (int axis = 0; axis < 3; ++axis) {
        if (outsideCount == 2 && (outside & (1u << axis))) continue;  // an edge runs along the inside axis
        double t;
        Vec3d closest;
        if (SweepEdge(o, d, tMax, axis, corner, e[axis], radius, t, closest) && (!found || t < bestT)) {
            found = true;
            bestT = t;
            bestClosest = closest;
        }
    }
    if (!found) return false;
    const Vec3d delta = o + d * bestT - bestClosest;
    const double length = Length(delta);
    hit.t = bestT;
    hit.normal = length > 0.0 ? delta / length : BoxProximity(o, e, radius).normal;
    hit.surfacePoint = bestClosest;
    return true;
}

bool SweepSphereSphere(Vec3d o, Vec3d d, double tMax, double shapeRadius, double radius, SweepHit& hit) {
    double t;
    if (!SweepPointSphere(o, d, tMax, Vec3d{}, shapeRadius + radius, t)) return false;
    const Vec3d center = o + d * t;
    const double length = Length(center);
    hit.t = t;
    hit.normal = length > 0.0 ? center / length : Vec3d{0.0, 1.0, 0.0};
    hit.surfacePoint = hit.normal * shapeRadius;
    return true;
}

}  // namespace swerve::shapes
