// Types of the physics module's interface: ids, the settings structs that create colliders and
// bodies, what a contact handler sees, the buffered events, and the listener that receives them.
//
// Units and axes: world units and seconds; velocities in units per second, angular velocities in
// radians per second about world axes. The world is left-handed (x right, y up, z forward).
//
// Contents:
//   1. Ids           ColliderId, BodyId (generation-checked; zero is none)
//   2. Settings      ColliderDef, BodyDef, PhysicsWorldSettings
//   3. Contacts      ContactInfo (inside the step), ContactEvent / TriggerEvent (after the step)
//   4. Queries       RaycastHit
//   5. Listener      ContactListener
#pragma once

#include <compare>
#include <cstdint>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace swerve {

// ---- 1. Ids ---------------------------------------------------------------------------------
// An index into the world's table (starting at 1) and the generation of that slot. Removing an
// object gives its slot a new generation, so an old id reads as "no longer exists" instead of
// naming whatever reuses the slot. Ordered by index first: event order follows creation slots.

struct ColliderId {
    uint32_t index = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    friend bool operator==(ColliderId, ColliderId) = default;
    friend auto operator<=>(ColliderId, ColliderId) = default;
};

struct BodyId {
    uint32_t index = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    friend bool operator==(BodyId, BodyId) = default;
    friend auto operator<=>(BodyId, BodyId) = default;
};

// ---- 2. Settings ----------------------------------------------------------------------------

enum class ColliderShape : uint8_t { Box, Sphere };

// How the game moves a collider. Both kinds are placed directly (SetColliderPose); kinematic says
// the game does so every step (rackets), static that it stays put (walls, zones). Sweeps treat
// both alike: against the pose they have during the step.
enum class ColliderMotion : uint8_t { Static, Kinematic };

inline constexpr int kPhysicsLayerCount = 32;
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

struct ColliderDef {
    ColliderShape shape = ColliderShape::Box;
    ColliderMotion motion = ColliderMotion::Static;
    Vector3 center;                                   // world position of the shape's centre
    Quaternion rotation = Quaternion::identity();     // boxes only; normalised when stored
    Vector3 halfExtents = Vector3(0.5f, 0.5f, 0.5f);  // boxes: each >= 0 (0 makes a flat plate)
    float radius = 0.5f;                              // spheres: > 0
    int layer = 0;                                    // 0..31
    bool isTrigger = false;                           // reports overlaps (trigger enter/exit), never blocks or contacts
    bool enabled = true;                              // a disabled collider is invisible to steps and queries
    uint64_t userData = 0;                            // the caller's own reference (for instance the owning object)
};

struct BodyDef {
    Vector3 position;
    Quaternion rotation = Quaternion::identity();  // only turned by angularVelocity; no effect on contacts
    Vector3 velocity;
    Vector3 angularVelocity;  // radians per second, world axes
    float radius = 0.5f;      // > 0
    int layer = 0;            // 0..31
    bool enabled = true;      // a disabled body does not move and has no contacts
    uint64_t userData = 0;
};

struct PhysicsWorldSettings {
    // Contacts (including push-outs) one body may have in one step. Past it the body stops where it
    // is for the rest of the step. A ball between walls never needs more than 3; raise it only for
    // a stage with pockets narrower than the ball.
    int maxContactsPerStep = 8;
    // Rounding allowance in world units: a sphere this close to a surface counts as touching it,
    // and only an overlap deeper than this is pushed out. It must cover float rounding of positions
    // at the stage's size (1e-6 at 10 units); it never starts a contact early.
    float touchTolerance = 1e-4f;
    // Buffers sized up front so steps allocate nothing; they grow (once) if exceeded.
    int expectedColliders = 32;
    int expectedBodies = 4;
    int expectedPairs = 64;
};

// ---- 3. Contacts ----------------------------------------------------------------------------

// Handed to ContactListener::OnContact at the moment of impact, inside the step. The handler sets
// the outgoing velocity by writing `velocity` (or by calling PhysicsWorld::SetBodyVelocity; when
// both change, `velocity` wins). The physics itself never changes a velocity: no restitution, no
// friction, no thresholds. If the outgoing velocity still points into the surface
// (Dot(velocity, normal) < 0), the body stops at the surface for the rest of the step.
struct ContactInfo {
    BodyId body;
    ColliderId collider;
    uint64_t bodyUserData = 0;
    uint64_t colliderUserData = 0;
    Vector3 point;             // on the collider's surface, world
    Vector3 normal;            // unit, from the collider towards the body's centre
    Vector3 position;          // the body's centre at the moment of contact
    Vector3 arrivalVelocity;   // the velocity the body arrived with; read only
    Vector3 velocity;          // outgoing velocity; starts equal to arrivalVelocity
    float time = 0.0f;         // seconds into the step
    bool pushedOut = false;    // the collider overlapped the body (it moved into it) and was pushed out
    bool wasTouching = false;  // the pair was in contact during the previous step, or already earlier in this one
};

// Contact enter/exit: the set of (body, collider) pairs that had a contact during a step, diffed
// with the previous step's. A bounce enters in its step and exits in the next. Enter carries the
// pair's first contact of the step; exit carries only the ids.
struct ContactEvent {
    BodyId body;
    ColliderId collider;
    uint64_t bodyUserData = 0;
    uint64_t colliderUserData = 0;
    Vector3 point;
    Vector3 normal;
    Vector3 arrivalVelocity;
};

// Trigger enter/exit: the set of (body, trigger) pairs whose volumes met at any moment of the
// step (the swept path counts, so a fast body crossing a thin trigger within one step enters it),
// diffed with the previous step's.
struct TriggerEvent {
    BodyId body;
    ColliderId collider;
    uint64_t bodyUserData = 0;
    uint64_t colliderUserData = 0;
};

// ---- 4. Queries -----------------------------------------------------------------------------

struct RaycastHit {
    ColliderId collider;
    uint64_t userData = 0;
    Vector3 point;          // on the collider's surface
    Vector3 normal;         // unit, from the collider towards the sphere's centre at the hit
    float distance = 0.0f;  // how far the sphere's centre travelled along the direction
};

// ---- 5. Listener ----------------------------------------------------------------------------

// OnContact runs inside the step, at each impact, in time order. The enter/exit handlers run after
// the step, sorted by body id, then collider id (exits before enters for one pair). Ids of objects
// removed in an earlier handler of the same step are skipped. Removing or disabling a body or a
// collider ends its pairs silently: no exit event names it.
class ContactListener {
public:
    virtual ~ContactListener() = default;
    virtual void OnContact(ContactInfo& /*contact*/) {}
    virtual void OnContactEnter(const ContactEvent& /*event*/) {}
    virtual void OnContactExit(const ContactEvent& /*event*/) {}
    virtual void OnTriggerEnter(const TriggerEvent& /*event*/) {}
    virtual void OnTriggerExit(const TriggerEvent& /*event*/) {}
};

}  // namespace swerve
