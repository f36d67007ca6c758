// PhysicsWorld: the game's own small physics. Spheres (bodies) move through a handful of boxes and
// spheres (colliders); contacts are exact and the game decides every bounce.
//
// What a step does, for each enabled body in id order:
//   1. Turns its rotation by its angular velocity (rotation only; it plays no part in contacts).
//   2. If a solid collider overlaps it deeper than the touch tolerance (a kinematic racket was
//      moved into it), pushes it out the shortest way and reports a contact.
//   3. Sweeps it along its velocity against every enabled solid collider of a colliding layer, moves
//      it to the earliest time of impact, reports the contact (OnContact), and goes on with the rest
//      of the step at the velocity the handler chose. A surface the body touches and leaves is not
//      met again; one the handler's velocity still points into stops the body there for the rest
//      of the step. At most maxContactsPerStep contacts per body per step; then the body stops.
//      A pair met again within the step is reported as still touching (ContactInfo::wasTouching).
//   4. Notes every trigger its path met during the step.
// After all bodies, the step diffs this step's contact and trigger pairs with the previous step's
// and hands the enter/exit events to the listener in (body, collider) order.
//
// Bodies do not collide with each other. Nothing here adds or removes energy: no restitution,
// friction, gravity, sleeping, contact offsets or position correction beyond the push-out of 2.
//
// Removing or changing objects from inside a listener handler is safe: ids are generation-checked
// and nothing holds references across a handler. A step allocates nothing once its buffers have
// reached the sizes a stage needs (PhysicsWorldSettings::expected...).
//
// Contents: construction and layers; colliders; bodies; the step; queries; internals.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/ShapeQueries.h"

namespace swerve {

class PhysicsWorld {
public:
    explicit PhysicsWorld(const PhysicsWorldSettings& settings = PhysicsWorldSettings());

    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // ---- layers -------------------------------------------------------------------------------
    // Whether bodies of layer a meet colliders of layer b (and b with a: the setting is
    // symmetric). Default: every pair collides. Applies to contacts and triggers.
    void SetLayerCollision(int a, int b, bool collide);
    bool GetLayerCollision(int a, int b) const;

    // ---- colliders ----------------------------------------------------------------------------
    // Returns none (and asserts) for a def that IsValidDef rejects.
    ColliderId CreateCollider(const ColliderDef& def);
    // Safe at any time, also inside a handler; a removed or unknown id is ignored.
    void DestroyCollider(ColliderId id);
    bool IsValid(ColliderId id) const;
    static bool IsValidDef(const ColliderDef& def);

    ColliderDef GetColliderDef(ColliderId id) const;
    void SetColliderDef(ColliderId id, const ColliderDef& def);
    // Places a collider (a kinematic racket every step); the rotation is normalised.
    void SetColliderPose(ColliderId id, Vector3 center, Quaternion rotation);
    void SetColliderEnabled(ColliderId id, bool enabled);

    // ---- bodies -------------------------------------------------------------------------------
    BodyId CreateBody(const BodyDef& def);
    void DestroyBody(BodyId id);
    bool IsValid(BodyId id) const;
    static bool IsValidDef(const BodyDef& def);

    BodyDef GetBodyDef(BodyId id) const;
    void SetBodyDef(BodyId id, const BodyDef& def);
    Vector3 GetBodyPosition(BodyId id) const;
    // Teleports: no sweep, no contact (an overlap it creates is pushed out at the next step).
    void SetBodyPosition(BodyId id, Vector3 position);
    Vector3 GetBodyVelocity(BodyId id) const;
    void SetBodyVelocity(BodyId id, Vector3 velocity);
    Quaternion GetBodyRotation(BodyId id) const;
    void SetBodyRotation(BodyId id, Quaternion rotation);
    Vector3 GetBodyAngularVelocity(BodyId id) const;
    void SetBodyAngularVelocity(BodyId id, Vector3 angularVelocity);
    void SetBodyEnabled(BodyId id, bool enabled);

    // ---- the step -----------------------------------------------------------------------------
    // Advances every body by dt seconds (>= 0). Not re-entrant: do not call from a handler.
    void Step(float dt, ContactListener& listener);

    // ---- queries ------------------------------------------------------------------------------
    // The first collider met by a sphere of `radius` moving from origin along direction (need not
    // be unit) for up to maxDistance, among enabled colliders whose layer bit is set in layerMask;
    // triggers only when includeTriggers. Colliders that overlap the sphere at the start are
    // skipped, and so are ones it starts touching and moves away from; one it starts touching and
    // moves into is met at distance 0. False (and `hit` untouched) when nothing is met.
    bool SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, uint32_t layerMask,
                    RaycastHit& hit, bool includeTriggers = false) const;
    // The enabled colliders that a sphere at center overlaps or touches, in id order, into `out`
    // (cleared first). Returns their number.
    int OverlapSphere(Vector3 center, float radius, uint32_t layerMask, std::vector<ColliderId>& out,
                      bool includeTriggers = false) const;

    const PhysicsWorldSettings& settings() const { return settings_; }

private:
    struct ColliderSlot {
        uint32_t generation = 1;
        bool alive = false;
        ColliderDef def;
        shapes::Rotation rotation;  // def.rotation in double, kept with it
        Quaternion placedRotation;  // as last given, before normalising: an unmoved pose costs nothing
        // The world box around the shape, kept with its pose: a sphere whose whole path stays clear
        // of it cannot meet the shape, so the exact tests are skipped.
        shapes::Vec3d boundsLo, boundsHi;
        shapes::Vec3d boundsHalf;  // half the box's size: it follows from the rotation and extents alone
    };
    struct BodySlot {
        uint32_t generation = 1;
        bool alive = false;
        BodyDef def;
    };
    // A (body, collider) pair; ordered by body, then collider.
    struct PairKey {
        BodyId body;
        ColliderId collider;
        friend auto operator<=>(const PairKey&, const PairKey&) = default;
        friend bool operator==(const PairKey&, const PairKey&) = default;
    };
    struct ContactRecord {
        PairKey key;
        Vector3 point;
        Vector3 normal;
        Vector3 arrivalVelocity;
    };
    enum class EventKind : uint8_t { ContactExit, TriggerExit, ContactEnter, TriggerEnter };
    struct PendingEvent {
        PairKey key;
        EventKind kind;
        uint32_t recordIndex;  // into contactsBefore_ (after the swap) for ContactEnter
    };
    // Where a moving sphere meets one collider during a segment.
    struct Candidate {
        uint32_t slot = 0;
        double t = 0.0;
        shapes::Vec3d normal;  // world
        shapes::Vec3d point;   // world
        bool pushOut = false;
        double depth = 0.0;  // pushOut: how far to move along normal
    };

    static void UpdateBounds(ColliderSlot& slot);
    // Whether the box from lo to hi (a sphere's path, grown by its radius) reaches the slot's bounds.
    static bool MayMeet(const ColliderSlot& slot, shapes::Vec3d lo, shapes::Vec3d hi) {
        return lo.x <= slot.boundsHi.x && hi.x >= slot.boundsLo.x && lo.y <= slot.boundsHi.y &&
               hi.y >= slot.boundsLo.y && lo.z <= slot.boundsHi.z && hi.z >= slot.boundsLo.z;
    }
    // The box around a sphere of `radius` moving from a to b, with a margin for the tolerance.
    void PathBounds(shapes::Vec3d a, shapes::Vec3d b, double radius, shapes::Vec3d& lo, shapes::Vec3d& hi) const;
    ColliderSlot* FindSlot(ColliderId id);
    const ColliderSlot* FindSlot(ColliderId id) const;
    BodySlot* FindSlot(BodyId id);
    const BodySlot* FindSlot(BodyId id) const;
    ColliderId IdOf(uint32_t slot) const { return {slot + 1, colliders_[slot].generation}; }

    bool Collides(int bodyLayer, int colliderLayer) const {
        return (layerMasks_[static_cast<size_t>(bodyLayer)] >> colliderLayer) & 1u;
    }
    // The sphere at `center` against one collider, in world coordinates.
    shapes::Proximity WorldProximity(const ColliderSlot& slot, shapes::Vec3d center, double radius) const;
    bool WorldSweep(const ColliderSlot& slot, shapes::Vec3d origin, shapes::Vec3d motion, double tMax, double radius,
                    shapes::SweepHit& hit) const;
    // Whether the sphere moving from `from` to `to` meets the collider at any point of the way.
    bool PathMeets(const ColliderSlot& slot, shapes::Vec3d from, shapes::Vec3d to, double radius) const;

    void StepBody(uint32_t bodySlot, float dt, ContactListener& listener);
    // Returns false when the body is gone (removed or disabled by the handler).
    bool ReportContact(uint32_t bodySlot, const Candidate& hit, Vector3& position, Vector3& velocity, float time,
                       ContactListener& listener);
    void NoteTriggers(uint32_t bodySlot, Vector3 from, Vector3 to);
    void FinishStep(ContactListener& listener);

    PhysicsWorldSettings settings_;
    std::array<uint32_t, kPhysicsLayerCount> layerMasks_;
    std::vector<ColliderSlot> colliders_;
    std::vector<uint32_t> freeColliders_;
    std::vector<BodySlot> bodies_;
    std::vector<uint32_t> freeBodies_;

    // Pairs of the step in progress and of the one before, each sorted by key once complete.
    std::vector<ContactRecord> contactsNow_;
    std::vector<ContactRecord> contactsBefore_;
    std::vector<PairKey> triggersNow_;
    std::vector<PairKey> triggersBefore_;
    std::vector<PendingEvent> events_;
    bool inStep_ = false;
};

}  // namespace swerve
