#include "platform/physics/PhysicsSystem.h"

#include <algorithm>

namespace swerve {

namespace {
template <typename T>
T* FromUserData(uint64_t data) {
    return reinterpret_cast<T*>(data);
}
}  // namespace

PhysicsSystem::PhysicsSystem(Engine& engine) : engine_(engine) {
    colliders_.reserve(32);
    bodies_.reserve(4);
}

void PhysicsSystem::Register(Collider& c) {
    c.Restamp();
    const ColliderDef def = c.MakeDef();
    c.id_ = world_.CreateCollider(def);
    c.syncedHalfExtents_ = def.halfExtents;
    c.syncedRadius_ = def.radius;
    colliders_.push_back(&c);
}

void PhysicsSystem::Unregister(Collider& c) {
    world_.DestroyCollider(c.id_);
    c.id_ = {};
    std::erase(colliders_, &c);
}

void PhysicsSystem::Register(Rigidbody& rb) {
    BodyDef def;
    def.position = rb.object().position();
    def.rotation = rb.object().rotation();
    def.velocity = rb.velocity_;
    def.angularVelocity = rb.angularVelocity_;
    if (auto* sphere = rb.object().GetComponent<SphereCollider>()) def.radius = sphere->WorldRadius();
    def.layer = rb.object().layer();
    def.enabled = rb.isActiveAndEnabled();
    def.userData = reinterpret_cast<uint64_t>(&rb);
    rb.id_ = world_.CreateBody(def);
    rb.lastSyncedPosition_ = def.position;
    bodies_.push_back(&rb);
}

void PhysicsSystem::Unregister(Rigidbody& rb) {
    world_.DestroyBody(rb.id_);
    rb.id_ = {};
    std::erase(bodies_, &rb);
}

void PhysicsSystem::SyncShapes() {
    for (Collider* c : colliders_) {
        // Shapes follow their objects: the game moves rackets by their transforms, and the stage
        // is lengthened by scaling its walls after they exist. The walls stand still.
        if (!c->Restamp()) continue;
        const ColliderDef def = c->MakeDef();
        if (Vector3::ExactlyEquals(def.halfExtents, c->syncedHalfExtents_) && def.radius == c->syncedRadius_) {
            world_.SetColliderPose(c->id_, def.center, def.rotation);
        } else {
            world_.SetColliderDef(c->id_, def);
            c->syncedHalfExtents_ = def.halfExtents;
            c->syncedRadius_ = def.radius;
        }
    }
    for (Rigidbody* rb : bodies_) {
        // A position set on the transform (the serve placement) moves the body.
        const Vector3 p = rb->object().position();
        if (!Vector3::ExactlyEquals(p, rb->lastSyncedPosition_)) world_.SetBodyPosition(rb->id_, p);
        if (rb->pendingTorque_.SqrMagnitude() > 0) {
            world_.SetBodyAngularVelocity(
                rb->id_, world_.GetBodyAngularVelocity(rb->id_) + rb->pendingTorque_ * engine_.fixedDeltaTime);
            rb->pendingTorque_ = Vector3(0, 0, 0);
        }
    }
}

void PhysicsSystem::FixedStep(float dt) {
    SyncShapes();
    world_.Step(dt, *this);
    for (Rigidbody* rb : bodies_) {
        const Vector3 p = world_.GetBodyPosition(rb->id_);
        rb->object().SetPosition(p);
        rb->object().SetRotation(world_.GetBodyRotation(rb->id_));
        rb->lastSyncedPosition_ = p;
    }
}

namespace {
// A body that keeps pressing into a surface slides along it, as a rigid body does against a
// solid: the part of its velocity into the surface is taken away. Without this a ball whose
// curve pushes it into a wall would stop there for good.
void SlideAlong(ContactInfo& contact) {
    const float into = Vector3::Dot(contact.velocity, contact.normal);
    // A hair outward, so that rounding never leaves it pressing in (it would stop on an edge).
    constexpr float kLeave = 1e-4f;
    if (into < kLeave) contact.velocity = contact.velocity + contact.normal * (kLeave - into);
}
}  // namespace

void PhysicsSystem::OnContact(ContactInfo& contact) {
    if (contact.wasTouching) {
        SlideAlong(contact);  // still touching the same shape: no new contact
        return;
    }
    auto* rb = FromUserData<Rigidbody>(contact.bodyUserData);
    auto* other = FromUserData<Collider>(contact.colliderUserData);
    currentContact_ = &contact;
    contactBody_ = rb;
    Collision forBody{other, &other->object(), contact.point, contact.normal, contact.arrivalVelocity, contact.time};
    for (const auto& c : rb->object().components()) {
        if (c->isActiveAndEnabled()) c->OnCollisionEnter(forBody);
    }
    currentContact_ = nullptr;
    contactBody_ = nullptr;
    SlideAlong(contact);
    auto* bodyCollider = rb->object().GetComponent<Collider>();
    Collision forOther{bodyCollider,    &rb->object(),           contact.point,
                       -contact.normal, contact.arrivalVelocity, contact.time};
    for (const auto& c : other->object().components()) {
        if (c->isActiveAndEnabled()) c->OnCollisionEnter(forOther);
    }
}

void PhysicsSystem::OnContactExit(const ContactEvent& event) {
    auto* rb = FromUserData<Rigidbody>(event.bodyUserData);
    auto* other = FromUserData<Collider>(event.colliderUserData);
    Collision forBody{other, &other->object(), event.point, event.normal, event.arrivalVelocity};
    for (const auto& c : rb->object().components()) {
        if (c->isActiveAndEnabled()) c->OnCollisionExit(forBody);
    }
}

void PhysicsSystem::OnTriggerEnter(const TriggerEvent& event) {
    auto* rb = FromUserData<Rigidbody>(event.bodyUserData);
    auto* trigger = FromUserData<Collider>(event.colliderUserData);
    Collider* bodyCollider = rb->object().GetComponent<Collider>();
    for (const auto& c : rb->object().components()) {
        if (c->isActiveAndEnabled()) c->OnTriggerEnter(*trigger);
    }
    if (!bodyCollider) return;
    for (const auto& c : trigger->object().components()) {
        if (c->isActiveAndEnabled()) c->OnTriggerEnter(*bodyCollider);
    }
}

void PhysicsSystem::OnTriggerExit(const TriggerEvent& event) {
    auto* rb = FromUserData<Rigidbody>(event.bodyUserData);
    auto* trigger = FromUserData<Collider>(event.colliderUserData);
    for (const auto& c : rb->object().components()) {
        if (c->isActiveAndEnabled()) c->OnTriggerExit(*trigger);
    }
    // The trigger's own object hears it too (the computer's racket watches its reach volume).
    Collider* bodyCollider = rb->object().GetComponent<Collider>();
    if (!bodyCollider) return;
    for (const auto& c : trigger->object().components()) {
        if (c->isActiveAndEnabled()) c->OnTriggerExit(*bodyCollider);
    }
}

bool PhysicsSystem::SphereCast(Vector3 origin, float radius, Vector3 direction, SphereCastHit& hit, float maxDistance,
                               uint32_t layerMask, bool includeTriggers) const {
    RaycastHit raw;
    if (!world_.SphereCast(origin, radius, direction, maxDistance, layerMask, raw, includeTriggers)) return false;
    hit.collider = FromUserData<Collider>(raw.userData);
    hit.point = raw.point;
    hit.normal = raw.normal;
    hit.distance = raw.distance;
    return true;
}

}  // namespace swerve
