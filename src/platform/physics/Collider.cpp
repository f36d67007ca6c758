/*
 * Ties the collider and rigid body components to the physics world that PhysicsSystem holds. Awake
 * registers a component and so gives it an id; from then on enabling, disabling and the setters
 * are passed to the world under that id, and destruction takes it out again. While the id is zero
 * the hooks do nothing and a body answers from its own fields. MakeDef works out a collider's
 * world shape from its object's transform, and Restamp tells PhysicsSystem::SyncShapes whether
 * that has to be done again.
 */
#include "platform/physics/Collider.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/physics/PhysicsSystem.h"

namespace swerve {

// ---- colliders ------------------------------------------------------------------------------

void Collider::Awake() {
    // The sphere of a moving body is the body itself, not a separate shape.
    if (dynamic_cast<SphereCollider*>(this) && object().GetComponent<Rigidbody>()) return;
    // Register reads isActiveAndEnabled through MakeDef, so the world starts with the right
    // enabled flag even if OnEnable ran while the id was still zero.
    PhysicsSystem::Of(engine()).Register(*this);
}

void Collider::OnEnable() {
    if (id_) PhysicsSystem::Of(engine()).world().SetColliderEnabled(id_, true);
}

void Collider::OnDisable() {
    if (id_) PhysicsSystem::Of(engine()).world().SetColliderEnabled(id_, false);
}

void Collider::OnDestroy() {
    if (id_) PhysicsSystem::Of(engine()).Unregister(*this);
}

namespace {
// Two zeros of different sign count as different here. That costs one needless rebuild of the
// shape, while a match means the inputs are identical.
template <typename T>
bool SameBits(const T& a, const T& b) {
    // The words of each, copied out as std::bit_cast would (the browser build's library has none).
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "made of floats");
    std::array<uint32_t, sizeof(T) / sizeof(uint32_t)> x, y;
    std::memcpy(x.data(), &a, sizeof(T));
    std::memcpy(y.data(), &b, sizeof(T));
    return x == y;
}
}  // namespace

// Compares the stamp link by link from the object up to its root and takes a new one at the first
// difference. The object's address is compared too, so moving to another parent with the same
// local transform is noticed.
bool Collider::Restamp() {
    const Vector3 size = LocalSize();
    if (stamp_.depth > 0 && SameBits(center, stamp_.center) && SameBits(size, stamp_.size)) {
        const Object* o = &object();
        int i = 0;
        for (; o && i < stamp_.depth; ++i, o = o->parent()) {
            const Link& l = stamp_.links[i];
            if (l.object != o || !SameBits(l.position, o->localPosition) || !SameBits(l.rotation, o->localRotation) ||
                !SameBits(l.scale, o->localScale)) {
                break;
            }
        }
        // Both ends must agree. With a stamp of two links, a new grandparent leaves o set at i =
        // 2, and a lost parent ends the walk at i = 1; either way the shape is worked out again.
        if (i == stamp_.depth && !o) return false;
    }
    stamp_.center = center;
    stamp_.size = size;
    // Zeroed before the walk, so that the early return for a deep object leaves no half-filled
    // stamp to match next time. With kStampDepth 4, an object with three parents fits and one with
    // four does not.
    stamp_.depth = 0;
    int depth = 0;
    for (const Object* o = &object(); o; o = o->parent()) {
        if (depth == kStampDepth) return true;  // too deep: worked out every step
        stamp_.links[depth++] = Link{o, o->localPosition, o->localRotation, o->localScale};
    }
    stamp_.depth = depth;
    return true;
}

ColliderDef BoxCollider::MakeDef() const {
    ColliderDef def;
    def.shape = ColliderShape::Box;
    def.motion = ColliderMotion::Kinematic;
    const Vector3 scale = object().lossyScale();
    def.center = object().TransformPoint(center);
    def.rotation = object().rotation();
    // The absolute value keeps a mirrored object valid, since the world refuses negative half
    // extents: size 2 under scale -3 gives 3.
    def.halfExtents = Vector3(std::fabs(size.x * scale.x) * 0.5f, std::fabs(size.y * scale.y) * 0.5f,
                              std::fabs(size.z * scale.z) * 0.5f);
    def.layer = object().layer();
    def.isTrigger = isTrigger;
    def.enabled = isActiveAndEnabled();
    // Cast to Collider first, because PhysicsSystem turns the number back into a Collider pointer
    // and the two types must agree.
    def.userData = reinterpret_cast<uint64_t>(static_cast<const Collider*>(this));
    return def;
}

// A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale (1, -3, 2)
// gives 1.5.
float SphereCollider::WorldRadius() const {
    const Vector3 s = object().lossyScale();
    return radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

ColliderDef SphereCollider::MakeDef() const {
    ColliderDef def;
    def.shape = ColliderShape::Sphere;
    def.motion = ColliderMotion::Kinematic;
    def.center = object().TransformPoint(center);
    def.radius = WorldRadius();
    def.layer = object().layer();
    def.isTrigger = isTrigger;
    def.enabled = isActiveAndEnabled();
    def.userData = reinterpret_cast<uint64_t>(static_cast<const Collider*>(this));
    return def;
}

// ---- rigid body -----------------------------------------------------------------------------

void Rigidbody::Awake() { PhysicsSystem::Of(engine()).Register(*this); }

void Rigidbody::OnEnable() {
    if (id_) PhysicsSystem::Of(engine()).world().SetBodyEnabled(id_, true);
}

void Rigidbody::OnDisable() {
    if (id_) PhysicsSystem::Of(engine()).world().SetBodyEnabled(id_, false);
}

void Rigidbody::OnDestroy() {
    if (id_) PhysicsSystem::Of(engine()).Unregister(*this);
}

// During this body's contact handler the answer comes from the contact, where a velocity set
// earlier in the same handler already shows.
Vector3 Rigidbody::velocity() const {
    if (!id_) return velocity_;
    if (ContactInfo* c = PhysicsSystem::Of(engine()).CurrentContact(*this)) return c->velocity;
    return PhysicsSystem::Of(engine()).world().GetBodyVelocity(id_);
}

void Rigidbody::SetVelocity(Vector3 v) {
    velocity_ = v;
    if (!id_) return;
    // Inside a contact handler the outgoing velocity is the contact's; the step continues with it.
    if (ContactInfo* c = PhysicsSystem::Of(engine()).CurrentContact(*this)) c->velocity = v;
    // The world gets the value as well, because ReportContact falls back to the body's stored
    // velocity when the contact's equals the arrival velocity.
    PhysicsSystem::Of(engine()).world().SetBodyVelocity(id_, v);
}

Vector3 Rigidbody::angularVelocity() const {
    return id_ ? PhysicsSystem::Of(engine()).world().GetBodyAngularVelocity(id_) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    angularVelocity_ = w;
    if (id_) PhysicsSystem::Of(engine()).world().SetBodyAngularVelocity(id_, w);
}

// Torques add up until the next SyncShapes, which turns them into angular velocity and clears
// them: 10 over a 0.02 s step adds 0.2 radians per second.
void Rigidbody::AddTorque(Vector3 torque) { pendingTorque_ = pendingTorque_ + torque; }

Vector3 Rigidbody::position() const {
    return id_ ? PhysicsSystem::Of(engine()).world().GetBodyPosition(id_) : object().position();
}

void Rigidbody::SetPosition(Vector3 p) {
    object().SetPosition(p);
    // SyncShapes compares the transform with this value to notice moves made on the object itself.
    lastSyncedPosition_ = p;
    if (id_) PhysicsSystem::Of(engine()).world().SetBodyPosition(id_, p);
}

}  // namespace swerve
