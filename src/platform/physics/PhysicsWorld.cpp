// Contents: helpers; construction and layers; colliders; bodies; the step (StepBody, contacts,
// triggers, FinishStep); queries; world-frame shape helpers.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/math/Mathf.h"

namespace swerve {

using shapes::Vec3d;

// ---- helpers --------------------------------------------------------------------------------
namespace {

bool IsFinite(float f) { return std::isfinite(f); }
bool IsFinite(Vector3 v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
// The dot product is the squared length, so a quaternion shorter than about 1e-6 is refused: it
// has no direction to normalise. Other lengths pass, as the callers normalise before storing.
bool IsUsableRotation(Quaternion q) {
    return IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z) && IsFinite(q.w) && Quaternion::Dot(q, q) > 1e-12f;
}
bool IsLayer(int layer) { return layer >= 0 && layer < kPhysicsLayerCount; }

uint32_t NextGeneration(uint32_t generation) {
    ++generation;
    return generation == 0 ? 1 : generation;  // zero would read as "none"
}

// Bit for bit (a signed zero is not the other zero): an unchanged pose must give the same state.
template <typename T>
bool SameBits(const T& a, const T& b) {
    // The words of each, copied out as std::bit_cast would (the browser build's library has none).
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "made of floats");
    std::array<uint32_t, sizeof(T) / sizeof(uint32_t)> x, y;
    std::memcpy(x.data(), &a, sizeof(T));
    std::memcpy(y.data(), &b, sizeof(T));
    return x == y;
}

// A negative count cast straight to size_t would become a huge reservation, so it asks for nothing
// instead.
size_t Reserve(int expected) { return expected > 0 ? static_cast<size_t>(expected) : 0; }

}  // namespace

// ---- construction and layers ----------------------------------------------------------------

PhysicsWorld::PhysicsWorld(const PhysicsWorldSettings& settings) : settings_(settings) {
    assert(settings.maxContactsPerStep >= 1 && "maxContactsPerStep must be at least 1");
    assert(settings.touchTolerance >= 0.0f && "touchTolerance must not be negative");
    // Builds without asserts go on with usable values. With a limit of 0 the loop in StepBody
    // would not run and no body would move.
    settings_.maxContactsPerStep = std::max(settings_.maxContactsPerStep, 1);
    // A negative tolerance would make StepBody take a body standing clear of a surface for an
    // overlapping one and push it by a negative depth.
    settings_.touchTolerance = std::max(settings_.touchTolerance, 0.0f);
    layerMasks_.fill(kAllLayers);
    colliders_.reserve(Reserve(settings.expectedColliders));
    freeColliders_.reserve(Reserve(settings.expectedColliders));
    bodies_.reserve(Reserve(settings.expectedBodies));
    freeBodies_.reserve(Reserve(settings.expectedBodies));
    contactsNow_.reserve(Reserve(settings.expectedPairs));
    contactsBefore_.reserve(Reserve(settings.expectedPairs));
    triggersNow_.reserve(Reserve(settings.expectedPairs));
    triggersBefore_.reserve(Reserve(settings.expectedPairs));
    // Twice the pairs, because a step in which one full set of pairs is replaced by another yields
    // an exit for each old pair and an enter for each new one.
    events_.reserve(Reserve(settings.expectedPairs) * 2);
}

// Writes both layers' masks so that the relation stays the same both ways: separating 3 and 5
// clears bit 5 in mask 3 and bit 3 in mask 5. A pair already touching when its layers are
// separated is no longer found in the next step, so it gets a normal exit event.
void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    assert(IsLayer(a) && IsLayer(b));
    if (!IsLayer(a) || !IsLayer(b)) return;
    const size_t ia = static_cast<size_t>(a);
    const size_t ib = static_cast<size_t>(b);
    if (collide) {
        layerMasks_[ia] |= 1u << b;
        layerMasks_[ib] |= 1u << a;
    } else {
        layerMasks_[ia] &= ~(1u << b);
        layerMasks_[ib] &= ~(1u << a);
    }
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
    if (!IsLayer(a) || !IsLayer(b)) return false;
    return Collides(a, b);
}

// ---- colliders ------------------------------------------------------------------------------

bool PhysicsWorld::IsValidDef(const ColliderDef& def) {
    // The rotation is checked for spheres too, since it is normalised on storing whatever the
    // shape. Of the sizes, only those the shape uses are checked.
    if (!IsLayer(def.layer) || !IsFinite(def.center) || !IsUsableRotation(def.rotation)) return false;
    if (def.shape == ColliderShape::Box) {
        const Vector3 e = def.halfExtents;
        return IsFinite(e) && e.x >= 0.0f && e.y >= 0.0f && e.z >= 0.0f;
    }
    return IsFinite(def.radius) && def.radius > 0.0f;
}

// Takes the most recently freed slot, or adds one at the end, and returns the zero id for a def it
// refuses. A reused slot already has its new generation, given when its last owner was destroyed.
ColliderId PhysicsWorld::CreateCollider(const ColliderDef& def) {
    assert(IsValidDef(def) && "collider def: layer 0..31, finite pose, box half extents >= 0, sphere radius > 0");
    if (!IsValidDef(def)) return {};
    uint32_t slot;
    if (!freeColliders_.empty()) {
        slot = freeColliders_.back();
        freeColliders_.pop_back();
    } else {
        slot = static_cast<uint32_t>(colliders_.size());
        colliders_.emplace_back();
    }
    // Taken only after the table has grown, since emplace_back may move the slots.
    ColliderSlot& s = colliders_[slot];
    s.alive = true;
    s.def = def;
    // Keeps the rotation exactly as the caller gave it, for SetColliderPose to compare with.
    // Normalising can change the last bits, and comparing with that result could make a still wall
    // look turned in each step.
    s.placedRotation = def.rotation;
    s.def.rotation = def.rotation.Normalized();
    s.rotation = shapes::Rotation(s.def.rotation);
    UpdateBounds(s);
    return IdOf(slot);
}

void PhysicsWorld::DestroyCollider(ColliderId id) {
    ColliderSlot* s = FindSlot(id);
    if (!s) return;
    s->alive = false;
    // Raising the generation here makes old ids stale at once. FinishStep then finds no slot for
    // the pairs that held this collider and drops them without an exit.
    s->generation = NextGeneration(s->generation);
    freeColliders_.push_back(id.index - 1);
}

bool PhysicsWorld::IsValid(ColliderId id) const { return FindSlot(id) != nullptr; }

ColliderDef PhysicsWorld::GetColliderDef(ColliderId id) const {
    const ColliderSlot* s = FindSlot(id);
    return s ? s->def : ColliderDef();
}

// Replaces the shape under the same id, so pairs already touching carry on without an exit and a
// new enter. A stale id or an invalid def changes nothing.
void PhysicsWorld::SetColliderDef(ColliderId id, const ColliderDef& def) {
    assert(IsValidDef(def));
    ColliderSlot* s = FindSlot(id);
    if (!s || !IsValidDef(def)) return;
    s->def = def;
    s->placedRotation = def.rotation;
    s->def.rotation = def.rotation.Normalized();
    s->rotation = shapes::Rotation(s->def.rotation);
    UpdateBounds(*s);
}

void PhysicsWorld::SetColliderPose(ColliderId id, Vector3 center, Quaternion rotation) {
    assert(IsFinite(center) && IsUsableRotation(rotation));
    ColliderSlot* s = FindSlot(id);
    if (!s || !IsFinite(center) || !IsUsableRotation(rotation)) return;
    // Walls are placed every step like the rackets; most of them have not moved.
    const bool turned = !SameBits(rotation, s->placedRotation);
    // This early return is what makes a still collider cheap. It relies on def.center and
    // placedRotation holding the bits last given.
    if (!turned && SameBits(center, s->def.center)) return;
    s->def.center = center;
    if (!turned) {
        // A racket slides without turning: its bounds move with it, the same size as before.
        const Vec3d c(center);
        s->boundsLo = c - s->boundsHalf;
        s->boundsHi = c + s->boundsHalf;
        return;
    }
    s->placedRotation = rotation;
    s->def.rotation = rotation.Normalized();
    s->rotation = shapes::Rotation(s->def.rotation);
    UpdateBounds(*s);
}

// Refreshes the world-axis box that MayMeet tests before the exact shape tests. It reads the
// stored centre, size and rotation, so those must be set first; bounds left behind would let a
// path pass through the collider unnoticed.
void PhysicsWorld::UpdateBounds(ColliderSlot& s) {
    const Vec3d c(s.def.center);
    Vec3d half;
    if (s.def.shape == ColliderShape::Sphere) {
        half = Vec3d(s.def.radius, s.def.radius, s.def.radius);
    } else {
        // Each world axis spans the box's extents along it: the rotation's rows, taken absolute.
        const Vec3d e(s.def.halfExtents);
        // Each entry is where one of the box's own axes points in the world. A box with half
        // extents (1, 1, 1) turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 along x and y,
        // and still 1 along z.
        const Vec3d cols[3] = {s.rotation.Apply({1, 0, 0}), s.rotation.Apply({0, 1, 0}), s.rotation.Apply({0, 0, 1})};
        for (int axis = 0; axis < 3; ++axis) {
            half[axis] =
                std::fabs(cols[0][axis]) * e.x + std::fabs(cols[1][axis]) * e.y + std::fabs(cols[2][axis]) * e.z;
        }
    }
    s.boundsHalf = half;
    s.boundsLo = c - half;
    s.boundsHi = c + half;
}

// Gives the world-axis box around a sphere's straight path from a to b. With radius 0.5 and a
// tolerance of 1e-4, a path from x = 1 to x = 4 gives 0.4989 to 4.5011. Being a little too large
// only costs an extra exact test; being too small would lose contacts.
void PhysicsWorld::PathBounds(Vec3d a, Vec3d b, double radius, Vec3d& lo, Vec3d& hi) const {
    // Far above the rounding of the exact tests, far below any gap that matters to them.
    constexpr double kMargin = 1e-3;
    // OverlapSphere passes its radius unchecked, so a negative one is raised to zero here.
    const double grow = std::max(radius, 0.0) + settings_.touchTolerance + kMargin;
    for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = std::min(a[axis], b[axis]) - grow;
        hi[axis] = std::max(a[axis], b[axis]) + grow;
    }
}

// The slot and its id stay, so the collider can be switched on again. If it is still off when
// FinishStep compares the steps, its old pairs end without an exit.
void PhysicsWorld::SetColliderEnabled(ColliderId id, bool enabled) {
    if (ColliderSlot* s = FindSlot(id)) s->def.enabled = enabled;
}

PhysicsWorld::ColliderSlot* PhysicsWorld::FindSlot(ColliderId id) {
    // The const lookup holds the only copy of the rules. Casting const away is allowed because
    // this object was not const to begin with.
    return const_cast<ColliderSlot*>(static_cast<const PhysicsWorld*>(this)->FindSlot(id));
}

const PhysicsWorld::ColliderSlot* PhysicsWorld::FindSlot(ColliderId id) const {
    // Ids count from 1, so index 3 names slot 2 and index 0 names nothing.
    if (id.index == 0 || id.index > colliders_.size()) return nullptr;
    const ColliderSlot& s = colliders_[id.index - 1];
    // After slot 2 is freed and reused, an old id {3, 1} meets generation 2 and finds nothing,
    // rather than the new collider.
    return s.alive && s.generation == id.generation ? &s : nullptr;
}

// ---- bodies ---------------------------------------------------------------------------------

bool PhysicsWorld::IsValidDef(const BodyDef& def) {
    return IsLayer(def.layer) && IsFinite(def.position) && IsFinite(def.velocity) && IsFinite(def.angularVelocity) &&
           IsUsableRotation(def.rotation) && IsFinite(def.radius) && def.radius > 0.0f;
}

// Follows CreateCollider: a freed slot first, the zero id for a refused def. The rotation is
// stored normalised, and no bounds are kept because StepBody works out the path's box for each
// leg.
BodyId PhysicsWorld::CreateBody(const BodyDef& def) {
    assert(IsValidDef(def) && "body def: layer 0..31, finite state, radius > 0");
    if (!IsValidDef(def)) return {};
    uint32_t slot;
    if (!freeBodies_.empty()) {
        slot = freeBodies_.back();
        freeBodies_.pop_back();
    } else {
        slot = static_cast<uint32_t>(bodies_.size());
        bodies_.emplace_back();
    }
    BodySlot& s = bodies_[slot];
    s.alive = true;
    s.def = def;
    s.def.rotation = def.rotation.Normalized();
    return {slot + 1, s.generation};
}

void PhysicsWorld::DestroyBody(BodyId id) {
    BodySlot* s = FindSlot(id);
    if (!s) return;
    s->alive = false;
    // A body may be destroyed inside its own contact handler. The new generation is how
    // ReportContact finds out, even if the slot has been given to another body by then.
    s->generation = NextGeneration(s->generation);
    freeBodies_.push_back(id.index - 1);
}

bool PhysicsWorld::IsValid(BodyId id) const { return FindSlot(id) != nullptr; }

BodyDef PhysicsWorld::GetBodyDef(BodyId id) const {
    const BodySlot* s = FindSlot(id);
    return s ? s->def : BodyDef();
}

void PhysicsWorld::SetBodyDef(BodyId id, const BodyDef& def) {
    assert(IsValidDef(def));
    BodySlot* s = FindSlot(id);
    if (!s || !IsValidDef(def)) return;
    s->def = def;
    s->def.rotation = def.rotation.Normalized();
}

Vector3 PhysicsWorld::GetBodyPosition(BodyId id) const {
    const BodySlot* s = FindSlot(id);
    return s ? s->def.position : Vector3();
}

// Places the body without sweeping, so nothing between the old and new place is met. Called from
// the body's own contact handler, it moves the start of the next leg, because ReportContact reads
// the position back.
void PhysicsWorld::SetBodyPosition(BodyId id, Vector3 position) {
    assert(IsFinite(position));
    BodySlot* s = FindSlot(id);
    if (s && IsFinite(position)) s->def.position = position;
}

Vector3 PhysicsWorld::GetBodyVelocity(BodyId id) const {
    const BodySlot* s = FindSlot(id);
    return s ? s->def.velocity : Vector3();
}

// In a contact handler this takes effect only if the contact's own velocity is left unchanged. A
// value that is not finite is dropped and the old one stays.
void PhysicsWorld::SetBodyVelocity(BodyId id, Vector3 velocity) {
    assert(IsFinite(velocity));
    BodySlot* s = FindSlot(id);
    if (s && IsFinite(velocity)) s->def.velocity = velocity;
}

Quaternion PhysicsWorld::GetBodyRotation(BodyId id) const {
    const BodySlot* s = FindSlot(id);
    return s ? s->def.rotation : Quaternion::identity();
}

void PhysicsWorld::SetBodyRotation(BodyId id, Quaternion rotation) {
    assert(IsUsableRotation(rotation));
    BodySlot* s = FindSlot(id);
    if (s && IsUsableRotation(rotation)) s->def.rotation = rotation.Normalized();
}

Vector3 PhysicsWorld::GetBodyAngularVelocity(BodyId id) const {
    const BodySlot* s = FindSlot(id);
    return s ? s->def.angularVelocity : Vector3();
}

// StepBody turns the body once, before it moves, so a value set in one of the body's contact
// handlers first shows in the next step's rotation.
void PhysicsWorld::SetBodyAngularVelocity(BodyId id, Vector3 angularVelocity) {
    assert(IsFinite(angularVelocity));
    BodySlot* s = FindSlot(id);
    if (s && IsFinite(angularVelocity)) s->def.angularVelocity = angularVelocity;
}

// Switching a body off in its contact handler ends its step there, with the body left at the point
// of contact.
void PhysicsWorld::SetBodyEnabled(BodyId id, bool enabled) {
    if (BodySlot* s = FindSlot(id)) s->def.enabled = enabled;
}

PhysicsWorld::BodySlot* PhysicsWorld::FindSlot(BodyId id) {
    return const_cast<BodySlot*>(static_cast<const PhysicsWorld*>(this)->FindSlot(id));
}

const PhysicsWorld::BodySlot* PhysicsWorld::FindSlot(BodyId id) const {
    if (id.index == 0 || id.index > bodies_.size()) return nullptr;
    const BodySlot& s = bodies_[id.index - 1];
    return s.alive && s.generation == id.generation ? &s : nullptr;
}

// ---- the step -------------------------------------------------------------------------------

void PhysicsWorld::Step(float dt, ContactListener& listener) {
    assert(!inStep_ && "PhysicsWorld::Step called from inside a handler");
    assert(dt >= 0.0f);
    // The pair and event lists are members shared by the whole step. A nested step would clear
    // them while the outer one is still using them, so it is refused.
    if (inStep_) return;
    inStep_ = true;
    // After the last step's swap these lists hold the pairs of the step before it. Clearing keeps
    // their memory for reuse.
    contactsNow_.clear();
    triggersNow_.clear();
    // Bodies created by a handler during this step wait for the next one.
    const uint32_t bodyCount = static_cast<uint32_t>(bodies_.size());
    for (uint32_t i = 0; i < bodyCount; ++i) {
        // The comparison turns a negative or NaN dt into 0. A body then stays put: its triggers
        // are still noted but no contacts are looked for, so contacts from the step before end.
        if (bodies_[i].alive && bodies_[i].def.enabled) StepBody(i, dt > 0.0f ? dt : 0.0f, listener);
    }
    // Still inside the step, so that an enter or exit handler cannot start another one and
    // overwrite the events being delivered.
    FinishStep(listener);
    inStep_ = false;
}

// Turns the body once, then splits the step into legs: find the earliest collider on the path,
// move there, let the handler choose the velocity, and go on with the time left. At speed 10 with
// a wall 0.1 away and dt 0.02, contact comes at 0.01 s; if the handler reverses the velocity, the
// remaining 0.01 s carries the body 0.1 back.
void PhysicsWorld::StepBody(uint32_t bodySlot, float dt, ContactListener& listener) {
    // No reference into bodies_ or colliders_ is held across a handler: a handler may create
    // objects (the vectors reallocate) or remove them.
    {
        BodySlot& body = bodies_[bodySlot];
        const Vector3 omega = body.def.angularVelocity;
        const float angularSpeed = omega.Magnitude();
        if (angularSpeed > 0.0f && dt > 0.0f) {
            // AngleAxis takes degrees: 3.1416 radians per second over 0.02 s is a turn of 3.6. The
            // turn multiplies from the left because the angular velocity is about world axes.
            const Quaternion turn = Quaternion::AngleAxis(angularSpeed * dt * Mathf::Rad2Deg, omega);
            body.def.rotation = (turn * body.def.rotation).Normalized();
        }
    }
    // Working copies for the legs. ReportContact stores them in the slot before each handler and
    // reads them back after it, and the end of the step stores them once more.
    Vector3 position = bodies_[bodySlot].def.position;
    Vector3 velocity = bodies_[bodySlot].def.velocity;
    float remaining = dt;
    int contacts = 0;
    const double tolerance = settings_.touchTolerance;
    // The triggers it starts in: the first leg below begins where it stands, and a path that
    // starts touching a trigger meets it (PathMeets looks at the start first), so only a body
    // that does not move looks here.
    if (!(remaining > 0.0f)) NoteTriggers(bodySlot, position, position);

    while (remaining > 0.0f && contacts < settings_.maxContactsPerStep) {
        // Read afresh for each leg, since a handler may have replaced the body's def.
        const double radius = bodies_[bodySlot].def.radius;
        const int layer = bodies_[bodySlot].def.layer;
        const Vec3d p(position);
        const Vec3d v(velocity);
        Candidate best;
        bool found = false;
        Vec3d lo, hi;
        // Covers the whole path left in the step, so one box serves all colliders in this leg.
        PathBounds(p, p + v * static_cast<double>(remaining), radius, lo, hi);
        for (uint32_t c = 0; c < colliders_.size(); ++c) {
            const ColliderSlot& slot = colliders_[c];
            if (!slot.alive || !slot.def.enabled || slot.def.isTrigger || !Collides(layer, slot.def.layer)) continue;
            if (!MayMeet(slot, lo, hi)) continue;
            const shapes::Proximity near = WorldProximity(slot, p, radius);
            // The gap is negative for an overlap. With a tolerance of 1e-4, a gap of -0.00005
            // counts as touching and -0.001 is pushed out by 0.001. A push-out replaces any
            // contact already chosen for this leg; further overlaps are looked for again in the
            // next leg, from the new position.
            if (near.gap < -tolerance) {
                // Overlapping (moved into the body): pushed out before anything else, lowest id first.
                if (!found || !best.pushOut) {
                    best = {c, 0.0, near.normal, near.surfacePoint, true, -near.gap};
                    found = true;
                }
                continue;
            }
            if (found && best.pushOut) continue;
            if (near.gap <= 0.0) {
                // Touching: met at once when moving into it. A surface the body leaves or slides
                // along is not met again, so a bounce is reported once.
                if (shapes::Dot(v, near.normal) < 0.0 && (!found || best.t > 0.0)) {
                    best = {c, 0.0, near.normal, near.surfacePoint, false, 0.0};
                    found = true;
                }
                continue;
            }
            shapes::SweepHit hit;
            // Sweeping only as far as the best hit so far spares work on farther colliders. A
            // later hit must be strictly earlier to win, so of two at the same moment the lower
            // slot is kept and the result does not vary between runs.
            const double limit = found ? best.t : static_cast<double>(remaining);
            if (WorldSweep(slot, p, v, limit, radius, hit) && (!found || hit.t < best.t)) {
                best = {c, hit.t, hit.normal, hit.surfacePoint, false, 0.0};
                found = true;
            }
        }

        // Nothing in the way: the body travels the rest of the step in one piece, and the triggers
        // along it are noted.
        if (!found) {
            const Vector3 end = position + velocity * remaining;
            NoteTriggers(bodySlot, position, end);
            position = end;
            remaining = 0.0f;
            break;
        }
        Vector3 next;
        if (best.pushOut) {
            // A push-out uses up no time. Between two colliders closing on the body, push-outs
            // could go back and forth without remaining ever shrinking, and the contact limit is
            // what ends that.
            next = (p + best.normal * best.depth).ToFloat();
        } else {
            // Narrowing the time to float may round it up past what is left; the minimum keeps
            // remaining from going below zero.
            const float t = std::min(static_cast<float>(best.t), remaining);
            next = position + velocity * t;
            remaining -= t;
        }
        // Noted before the handler runs, because the handler may move, disable or destroy the
        // body, and this leg has been travelled all the same.
        NoteTriggers(bodySlot, position, next);
        position = next;
        ++contacts;
        // On false the body is gone or disabled, and its slot may already belong to another body,
        // so the working copies must not be written back.
        if (!ReportContact(bodySlot, best, position, velocity, dt - remaining, listener)) return;
        // Still heading into the surface: stop on it rather than pass through.
        if (shapes::Dot(Vec3d(velocity), best.normal) < 0.0) break;
    }
    // Past the contact limit the rest of the step is dropped: the body waits where it is.
    BodySlot& body = bodies_[bodySlot];
    body.def.position = position;
    body.def.velocity = velocity;
}

// Stores the body's state at the contact, records the pair, calls the handler, and gives back
// through position and velocity what the handler left. Returns false when the body can no longer
// be stepped. The two references below hold only until the handler is called.
bool PhysicsWorld::ReportContact(uint32_t bodySlot, const Candidate& hit, Vector3& position, Vector3& velocity,
                                 float time, ContactListener& listener) {
    const ColliderSlot& collider = colliders_[hit.slot];
    BodySlot& body = bodies_[bodySlot];
    const BodyId bodyId{bodySlot + 1, body.generation};
    const PairKey key{bodyId, IdOf(hit.slot)};
    // Handlers and queries inside them see the body where it touches.
    body.def.position = position;
    // With the arrival velocity stored here, a call to SetBodyVelocity in the handler shows as a
    // difference afterwards.
    body.def.velocity = velocity;

    ContactInfo info;
    info.body = bodyId;
    info.collider = key.collider;
    info.bodyUserData = body.def.userData;
    info.colliderUserData = collider.def.userData;
    info.point = hit.point.ToFloat();
    info.normal = hit.normal.ToFloat();
    info.position = position;
    info.arrivalVelocity = velocity;
    info.velocity = velocity;
    info.time = time;
    info.pushedOut = hit.pushOut;
    // The pair's first contact of the step is the one its enter event reports. This body's pairs
    // are the newest entries, so the search stops at the first entry of another body.
    bool recorded = false;
    for (auto it = contactsNow_.rbegin(); it != contactsNow_.rend() && it->key.body == bodyId; ++it) {
        if (it->key == key) {
            recorded = true;
            break;
        }
    }
    if (!recorded) contactsNow_.push_back({key, info.point, info.normal, info.arrivalVelocity});
    // A pair met again within the same step is one that still touches: a ball pinched between a
    // moving racket's edge and a wall bounces between the two several times in a step, and each
    // of those must not count as a new hit of the wall.
    const auto before = std::lower_bound(contactsBefore_.begin(), contactsBefore_.end(), key,
                                         [](const ContactRecord& r, const PairKey& k) { return r.key < k; });
    // The binary search relies on FinishStep having sorted last step's pairs. It lands on the
    // first key not below the one sought, which may be another pair, so the key is compared as
    // well. This step's list is still unsorted, hence the plain search above.
    info.wasTouching = recorded || (before != contactsBefore_.end() && before->key == key);

    listener.OnContact(info);

    // Looked up again by id, because the handler may have made the table move or freed this slot.
    // If it called SetBodyVelocity with -5 on a body that arrived at 5, the contact still says 5,
    // and the body's -5 is taken below.
    const BodySlot* after = FindSlot(bodyId);
    if (!after || !after->def.enabled) return false;
    // contact.velocity if the handler wrote it, else the body's (SetBodyVelocity, or unchanged).
    velocity = Vector3::ExactlyEquals(info.velocity, info.arrivalVelocity) ? after->def.velocity : info.velocity;
    // A handler may have moved the body; the next leg starts from where it put it.
    position = after->def.position;
    return true;
}

// Adds the triggers met on one leg to this step's list. StepBody calls it for each leg, so a body
// that bounces off a wall inside a zone still counts as having been in the zone.
void PhysicsWorld::NoteTriggers(uint32_t bodySlot, Vector3 from, Vector3 to) {
    const BodySlot& body = bodies_[bodySlot];
    const BodyId bodyId{bodySlot + 1, body.generation};
    const double radius = body.def.radius;
    const Vec3d a(from);
    const Vec3d b(to);
    Vec3d lo, hi;
    PathBounds(a, b, radius, lo, hi);
    for (uint32_t c = 0; c < colliders_.size(); ++c) {
        const ColliderSlot& slot = colliders_[c];
        if (!slot.alive || !slot.def.enabled || !slot.def.isTrigger || !Collides(body.def.layer, slot.def.layer))
            continue;
        if (!MayMeet(slot, lo, hi)) continue;
        const PairKey key{bodyId, IdOf(c)};
        bool known = false;
        // Bodies are stepped one after another, so this body's pairs stand together at the end of
        // the list and the search can stop at another body's entry.
        for (auto it = triggersNow_.rbegin(); it != triggersNow_.rend() && it->body == bodyId; ++it) {
            if (*it == key) {
                known = true;
                break;
            }
        }
        // Each pair may be listed once only. With [A] before and [A, A] now, the merge in
        // FinishStep would match the first A and report the second as a new enter.
        if (!known && PathMeets(slot, a, b, radius)) triggersNow_.push_back(key);
    }
}

// Turns the pairs of two steps into events by merging two sorted lists, then delivers them. With
// [A, B] before and [B, C] now, A exits, C enters, and B gives no event.
void PhysicsWorld::FinishStep(ContactListener& listener) {
    // The merges below need both lists in key order, and so does the search in ReportContact
    // during the next step.
    std::sort(contactsNow_.begin(), contactsNow_.end(),
              [](const ContactRecord& a, const ContactRecord& b) { return a.key < b.key; });
    std::sort(triggersNow_.begin(), triggersNow_.end());

    // A pair whose body or collider has gone or been disabled ends without an exit event.
    auto live = [this](const PairKey& key) {
        const BodySlot* b = FindSlot(key.body);
        const ColliderSlot* c = FindSlot(key.collider);
        return b && c && b->def.enabled && c->def.enabled;
    };

    events_.clear();
    {
        size_t i = 0;
        size_t j = 0;
        while (i < contactsBefore_.size() || j < contactsNow_.size()) {
            // The smaller key goes first. A key found only in the old list has ended; the test for
            // j at its end comes first so that contactsNow_ is not read past it.
            if (j == contactsNow_.size() ||
                (i < contactsBefore_.size() && contactsBefore_[i].key < contactsNow_[j].key)) {
                if (live(contactsBefore_[i].key))
                    events_.push_back({contactsBefore_[i].key, EventKind::ContactExit, 0});
                ++i;
            } else if (i == contactsBefore_.size() || contactsNow_[j].key < contactsBefore_[i].key) {
                // Keeps the record's place in the sorted list, so that the point, normal and
                // arrival velocity can be fetched on delivery.
                events_.push_back({contactsNow_[j].key, EventKind::ContactEnter, static_cast<uint32_t>(j)});
                ++j;
            } else {
                ++i;
                ++j;
            }
        }
    }
    {
        // The same merge for triggers, which carry no contact record, so their index stays 0.
        size_t i = 0;
        size_t j = 0;
        while (i < triggersBefore_.size() || j < triggersNow_.size()) {
            if (j == triggersNow_.size() || (i < triggersBefore_.size() && triggersBefore_[i] < triggersNow_[j])) {
                if (live(triggersBefore_[i])) events_.push_back({triggersBefore_[i], EventKind::TriggerExit, 0});
                ++i;
            } else if (i == triggersBefore_.size() || triggersNow_[j] < triggersBefore_[i]) {
                events_.push_back({triggersNow_[j], EventKind::TriggerEnter, 0});
                ++j;
            } else {
                ++i;
                ++j;
            }
        }
    }
    // Puts contacts and triggers into one order by pair. Each merge gives a pair at most one
    // event, so the kind decides only when a collider changed between solid and trigger and its
    // pair has one event of each sort.
    std::sort(events_.begin(), events_.end(), [](const PendingEvent& a, const PendingEvent& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.kind < b.kind;
    });
    // This step's pairs become the ones to compare with next time. The record indices in events_
    // now refer to contactsBefore_, which is where the delivery below reads them.
    contactsBefore_.swap(contactsNow_);
    triggersBefore_.swap(triggersNow_);

    // Handlers below may remove objects; each event is checked when its turn comes.
    for (const PendingEvent& e : events_) {
        // Slots are looked up for each event, and what the event needs is copied before the
        // handler is called, since the handler may make either table move.
        const BodySlot* body = FindSlot(e.key.body);
        const ColliderSlot* collider = FindSlot(e.key.collider);
        if (!body || !collider) continue;
        if (e.kind == EventKind::ContactEnter || e.kind == EventKind::ContactExit) {
            ContactEvent event;
            event.body = e.key.body;
            event.collider = e.key.collider;
            event.bodyUserData = body->def.userData;
            event.colliderUserData = collider->def.userData;
            if (e.kind == EventKind::ContactEnter) {
                const ContactRecord& record = contactsBefore_[e.recordIndex];
                event.point = record.point;
                event.normal = record.normal;
                event.arrivalVelocity = record.arrivalVelocity;
                listener.OnContactEnter(event);
            } else {
                listener.OnContactExit(event);
            }
        } else {
            TriggerEvent event;
            event.body = e.key.body;
            event.collider = e.key.collider;
            event.bodyUserData = body->def.userData;
            event.colliderUserData = collider->def.userData;
            if (e.kind == EventKind::TriggerEnter) {
                listener.OnTriggerEnter(event);
            } else {
                listener.OnTriggerExit(event);
            }
        }
    }
}

// ---- queries --------------------------------------------------------------------------------

bool PhysicsWorld::SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, uint32_t layerMask,
                              RaycastHit& hit, bool includeTriggers) const {
    const Vector3 unit = direction.Normalized();
    // A zero direction gives no path to sweep. The negated comparisons also turn away NaN, which a
    // plain test for less than zero would let through. A radius of 0 is accepted and casts a
    // point.
    if (unit.SqrMagnitude() == 0.0f || !(maxDistance >= 0.0f) || !(radius >= 0.0f)) return false;
    const Vec3d o(origin);
    // With a unit direction the sweep's t is a distance. StepBody passes a velocity instead, which
    // makes the same t a time in seconds.
    const Vec3d d(unit);
    const double r = radius;
    const double tolerance = settings_.touchTolerance;
    bool found = false;
    uint32_t bestSlot = 0;
    shapes::SweepHit best;
    Vec3d lo, hi;
    PathBounds(o, o + d * static_cast<double>(maxDistance), r, lo, hi);
    for (uint32_t c = 0; c < colliders_.size(); ++c) {
        const ColliderSlot& slot = colliders_[c];
        if (!slot.alive || !slot.def.enabled || (slot.def.isTrigger && !includeTriggers) ||
            !((layerMask >> slot.def.layer) & 1u) || !MayMeet(slot, lo, hi)) {
            continue;
        }
        const shapes::Proximity near = WorldProximity(slot, o, r);
        if (near.gap < -tolerance) continue;  // overlapping at the start
        if (near.gap <= 0.0) {
            // A sphere that starts in touch is hit at distance 0 only if it heads into the
            // surface; leaving it or sliding along it does not count. This matches how StepBody
            // treats a touching collider.
            if (shapes::Dot(d, near.normal) < 0.0 && (!found || best.t > 0.0)) {
                best = {0.0, near.normal, near.surfacePoint};
                bestSlot = c;
                found = true;
            }
            continue;
        }
        shapes::SweepHit sweep;
        if (WorldSweep(slot, o, d, found ? best.t : static_cast<double>(maxDistance), r, sweep) &&
            (!found || sweep.t < best.t)) {
            best = sweep;
            bestSlot = c;
            found = true;
        }
    }
    if (!found) return false;
    hit.collider = IdOf(bestSlot);
    hit.userData = colliders_[bestSlot].def.userData;
    hit.point = best.surfacePoint.ToFloat();
    hit.normal = best.normal.ToFloat();
    // Measures the centre's travel, not the distance to the hit point: a sphere of radius 0.5 cast
    // from x = 0 at a face at x = 10 reports 9.5.
    hit.distance = static_cast<float>(best.t);
    return true;
}

// Replaces the contents of out with the ids found, in slot order, and returns how many there are.
// Layers are matched against the mask alone; the pairs set by SetLayerCollision play no part.
int PhysicsWorld::OverlapSphere(Vector3 center, float radius, uint32_t layerMask, std::vector<ColliderId>& out,
                                bool includeTriggers) const {
    out.clear();
    const Vec3d p(center);
    Vec3d lo, hi;
    PathBounds(p, p, radius, lo, hi);
    for (uint32_t c = 0; c < colliders_.size(); ++c) {
        const ColliderSlot& slot = colliders_[c];
        if (!slot.alive || !slot.def.enabled || (slot.def.isTrigger && !includeTriggers) ||
            !((layerMask >> slot.def.layer) & 1u) || !MayMeet(slot, lo, hi)) {
            continue;
        }
        // A gap of exactly 0 is included, so a collider that just touches the sphere is listed.
        if (WorldProximity(slot, p, radius).gap <= 0.0) out.push_back(IdOf(c));
    }
    return static_cast<int>(out.size());
}

// ---- world-frame shape helpers --------------------------------------------------------------

shapes::Proximity PhysicsWorld::WorldProximity(const ColliderSlot& slot, Vec3d center, double radius) const {
    // The shape functions work with the collider at the origin and a box along the axes. For an
    // unturned box at (10, 0, 0) with half extents 1 and a sphere of radius 0.5 at (8, 0, 0), the
    // local centre is (-2, 0, 0), the gap 0.5, and the surface point (-1, 0, 0) becomes (9, 0, 0)
    // in the world.
    const Vec3d c(slot.def.center);
    if (slot.def.shape == ColliderShape::Sphere) {
        shapes::Proximity out = shapes::SphereProximity(center - c, slot.def.radius, radius);
        out.surfacePoint = out.surfacePoint + c;
        return out;
    }
    shapes::Proximity out =
        shapes::BoxProximity(slot.rotation.ApplyInverse(center - c), Vec3d(slot.def.halfExtents), radius);
    // A normal is a direction, so it is turned but not shifted; the surface point needs both. The
    // gap needs neither, since turning and shifting keep lengths.
    out.normal = slot.rotation.Apply(out.normal);
    out.surfacePoint = slot.rotation.Apply(out.surfacePoint) + c;
    return out;
}

// Takes the path into the collider's own frame, sweeps it there and brings the hit back. The
// motion is turned but not shifted, and the hit's t holds in both frames.
bool PhysicsWorld::WorldSweep(const ColliderSlot& slot, Vec3d origin, Vec3d motion, double tMax, double radius,
                              shapes::SweepHit& hit) const {
    const Vec3d c(slot.def.center);
    if (slot.def.shape == ColliderShape::Sphere) {
        if (!shapes::SweepSphereSphere(origin - c, motion, tMax, slot.def.radius, radius, hit)) return false;
        hit.surfacePoint = hit.surfacePoint + c;
        return true;
    }
    if (!shapes::SweepSphereBox(slot.rotation.ApplyInverse(origin - c), slot.rotation.ApplyInverse(motion), tMax,
                                Vec3d(slot.def.halfExtents), radius, hit)) {
        return false;
    }
    hit.normal = slot.rotation.Apply(hit.normal);
    hit.surfacePoint = slot.rotation.Apply(hit.surfacePoint) + c;
    return true;
}

// The start is tested by itself because a sphere already inside or touching counts as met
// whichever way it moves.
bool PhysicsWorld::PathMeets(const ColliderSlot& slot, Vec3d from, Vec3d to, double radius) const {
    if (WorldProximity(slot, from, radius).gap <= 0.0) return true;
    shapes::SweepHit hit;
    // The motion is the whole leg, so t runs from 0 to 1 and the limit of 1 is the leg's end.
    return WorldSweep(slot, from, to - from, 1.0, radius, hit);
}

}  // namespace swerve
