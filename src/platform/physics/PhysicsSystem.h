// PhysicsSystem: the engine's physics step. It keeps the world's shapes in step with their
// objects' transforms, steps the world by the fixed step, and hands contacts and triggers to the
// objects' components in a fixed order (contacts inside the step as they happen; trigger and
// contact exits after it, by body then collider).
#pragma once

#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace swerve {

struct SphereCastHit {
    Collider* collider = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
};

class PhysicsSystem final : public EngineSystem, private ContactListener {
public:
    explicit PhysicsSystem(Engine& engine);

    static PhysicsSystem& Of(Engine& engine) { return engine.System<PhysicsSystem>(); }

    PhysicsWorld& world() { return world_; }

    // Layers that never meet (pairs, both ways).
    void IgnoreLayerCollision(int a, int b, bool ignore = true) { world_.SetLayerCollision(a, b, !ignore); }

    // The first solid collider (and trigger, with includeTriggers) met by a sphere swept from
    // origin along direction; colliders the sphere overlaps at the start are skipped.
    bool SphereCast(Vector3 origin, float radius, Vector3 direction, SphereCastHit& hit, float maxDistance,
                    uint32_t layerMask = kAllLayers, bool includeTriggers = false) const;

    void FixedStep(float dt) override;

    // Internal: components register with the system.
    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(Rigidbody& rb);
    void Unregister(Rigidbody& rb);
    // The contact being handled, while a handler runs for this body.
    ContactInfo* CurrentContact(const Rigidbody& rb) const { return contactBody_ == &rb ? currentContact_ : nullptr; }

private:
    void OnContact(ContactInfo& contact) override;
    void OnContactExit(const ContactEvent& event) override;
    void OnTriggerEnter(const TriggerEvent& event) override;
    void OnTriggerExit(const TriggerEvent& event) override;
    void SyncShapes();

    Engine& engine_;
    PhysicsWorld world_;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    ContactInfo* currentContact_ = nullptr;
    const Rigidbody* contactBody_ = nullptr;
};

}  // namespace swerve
