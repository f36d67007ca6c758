// Colliders and the rigid body: the components that put an object into the physics world.
//
// A BoxCollider or SphereCollider on an object without a Rigidbody is a static or kinematic shape
// that follows its object's transform every step (walls, zones, rackets). An object with a
// Rigidbody is a moving sphere (the ball); its SphereCollider gives the radius.
//
// Contacts reach the components of both objects: OnCollisionEnter runs inside the physics step at
// the moment of impact, so the ball's handler sees the velocity it arrived with
// (Collision::arrivalVelocity) and sets the outgoing one with Rigidbody::SetVelocity; the rest of
// the step continues with it. Trigger enter/exit run after the step.
#pragma once

#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"
#include "platform/physics/PhysicsTypes.h"

namespace swerve {

class Collider;
class PhysicsSystem;
class Rigidbody;

struct Collision {
    Collider* collider = nullptr;  // the other object's collider
    Object* gameObject = nullptr;  // the other object
    Vector3 point;                 // first contact point, world
    Vector3 normal;                // unit, from the other collider towards this body
    Vector3 arrivalVelocity;       // the ball's velocity as it arrived
    float time = 0;                // seconds into the physics step at which they met
};

class Collider : public Component {
public:
    Collider() = default;
    Collider(const Collider& other) : Component(other), isTrigger(other.isTrigger), center(other.center) {}

    bool isTrigger = false;
    Vector3 center;  // local offset of the shape from the object's origin

    ColliderId id() const { return id_; }
    Object& gameObject() const { return object(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The shape as the physics world needs it, from the object's transform now.
    virtual ColliderDef MakeDef() const = 0;

protected:
    // The shape's own size in local units (a sphere's radius in x), part of what the shape is
    // worked out from.
    virtual Vector3 LocalSize() const = 0;

private:
    friend class PhysicsSystem;
    // What the world's shape was last worked out from: the local transforms of the object and its
    // parents, the centre and the size. Equal to the bit, they give the same shape, so a wall
    // that has not moved costs a compare per step instead of a walk up its parents. Objects
    // deeper than kStampDepth are worked out every step.
    static constexpr int kStampDepth = 4;
    struct Link {
        const Object* object;
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
    };
    struct Stamp {
        Link links[kStampDepth];
        int depth = 0;  // 0: nothing taken yet, or too deep to take
        Vector3 center;
        Vector3 size;
    };
    // True when something the shape depends on changed since the last call (and takes the new
    // stamp).
    bool Restamp();

    ColliderId id_;
    Vector3 syncedHalfExtents_;  // the size the world has, to notice a change of scale
    float syncedRadius_ = 0;
    Stamp stamp_;
};

class BoxCollider : public ComponentT<BoxCollider, Collider> {
public:
    Vector3 size = Vector3(1, 1, 1);  // local size; the object's scale applies
    ColliderDef MakeDef() const override;

protected:
    Vector3 LocalSize() const override { return size; }
};

class SphereCollider : public ComponentT<SphereCollider, Collider> {
public:
    float radius = 0.5f;  // local; the largest axis of the object's scale applies
    ColliderDef MakeDef() const override;
    float WorldRadius() const;

protected:
    Vector3 LocalSize() const override { return Vector3(radius, 0, 0); }
};

class Rigidbody : public ComponentT<Rigidbody> {
public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& other)
        : ComponentT<Rigidbody>(other), velocity_(other.velocity_), angularVelocity_(other.angularVelocity_) {}

    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);
    // A torque applied as a continuous force over one physics step (unit inertia).
    void AddTorque(Vector3 torque);
    Vector3 position() const;
    void SetPosition(Vector3 p);
    BodyId id() const { return id_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsSystem;
    BodyId id_;
    Vector3 velocity_;
    Vector3 angularVelocity_;
    Vector3 pendingTorque_;
    Vector3 lastSyncedPosition_;
};

}  // namespace swerve
