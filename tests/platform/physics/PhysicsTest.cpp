// The physics module against hand-worked geometry: exact times of impact on faces, edges and
// corners of oriented boxes; bounces continued within the step; no tunnelling at any speed;
// contact and trigger events by diffing steps; layers; sphere casts; push-out; and removal of
// objects from inside handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Random.h"
#include "platform/physics/PhysicsWorld.h"

namespace swerve {
namespace {

constexpr float kStep = 0.02f;

ColliderDef BoxDef(Vector3 center, Vector3 halfExtents, Quaternion rotation = Quaternion::identity()) {
    ColliderDef def;
    def.shape = ColliderShape::Box;
    def.center = center;
    def.halfExtents = halfExtents;
    def.rotation = rotation;
    return def;
}

ColliderDef SphereDef(Vector3 center, float radius) {
    ColliderDef def;
    def.shape = ColliderShape::Sphere;
    def.center = center;
    def.radius = radius;
    return def;
}

ColliderDef TriggerDef(ColliderDef def) {
    def.isTrigger = true;
    return def;
}

BodyDef BallDef(Vector3 position, Vector3 velocity, float radius = 0.25f) {
    BodyDef def;
    def.position = position;
    def.velocity = velocity;
    def.radius = radius;
    return def;
}

void Mirror(ContactInfo& contact) { contact.velocity = Vector3::Reflect(contact.arrivalVelocity, contact.normal); }

void ExpectNear(Vector3 expected, Vector3 actual, float tolerance, const char* what) {
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// Records every contact and event; the contact handler is replaceable (mirror by default).
struct Recorder : ContactListener {
    std::function<void(ContactInfo&)> handler = Mirror;
    std::vector<ContactInfo> contacts;
    std::vector<std::string> events;
    int step = 0;

    void OnContact(ContactInfo& contact) override {
        contacts.push_back(contact);
        if (handler) handler(contact);
    }
    void OnContactEnter(const ContactEvent& e) override { Log("contact-enter", e.body, e.collider); }
    void OnContactExit(const ContactEvent& e) override { Log("contact-exit", e.body, e.collider); }
    void OnTriggerEnter(const TriggerEvent& e) override { Log("trigger-enter", e.body, e.collider); }
    void OnTriggerExit(const TriggerEvent& e) override { Log("trigger-exit", e.body, e.collider); }

    void Log(const char* kind, BodyId body, ColliderId collider) {
        events.push_back("s" + std::to_string(step) + " " + kind + " b" + std::to_string(body.index) + " c" +
                         std::to_string(collider.index));
    }
    void Step(PhysicsWorld& world, int count = 1, float dt = kStep) {
        for (int i = 0; i < count; ++i) {
            ++step;
            world.Step(dt, *this);
        }
    }
};

// ---- sweeps: exact times against oriented boxes ---------------------------------------------

struct SweepCase {
    const char* name;
    ColliderShape shape;
    Vector3 halfExtents;  // box
    float shapeRadius;    // sphere
    Quaternion rotation;
    Vector3 start;
    Vector3 velocity;  // over one second
    float radius;
    bool hits;
    float time;
    Vector3 normal;
    Vector3 point;
};

const float kRoot007 = std::sqrt(0.07f);  // corner case: z offset for an xy offset of (0.3, 0.3)

const SweepCase kSweepCases[] = {
    {"face",
     ColliderShape::Box,
     {1, 1, 1},
     0,
     Quaternion::identity(),
     {0.2f, -0.3f, -5},
     {0, 0, 10},
     0.5f,
     true,
     0.35f,
     {0, 0, -1},
     {0.2f, -0.3f, -1}},
    {"face, oblique",
     ColliderShape::Box,
     {1, 1, 1},
     0,
     Quaternion::identity(),
     {-5, 0.5f, 0.25f},
     {10, -1, 0},
     0.5f,
     true,
     0.35f,
     {-1, 0, 0},
     {-1, 0.15f, 0.25f}},
    {"edge",
     ColliderShape::Box,
     {1, 1, 1},
     0,
     Quaternion::identity(),
     {1.3f, 0, -5},
     {0, 0, 10},
     0.5f,
     true,
     0.36f,
     {0.6f, 0, -0.8f},
     {1, 0, -1}},
    {"corner",
     ColliderShape::Box,
     {1, 1, 1},
     0,
     Quaternion::identity(),
     {1.3f, 1.3f, -5},
     {0, 0, 10},
     0.5f,
     true,
     (5.0f - 1.0f - kRoot007) / 10.0f,
     Vector3(0.3f, 0.3f, -kRoot007) / 0.5f,
     {1, 1, -1}},
    // Inside the square-edged grown box but outside the rounded corner: no hit.
    {"corner rounded off",
     ColliderShape::Box,
     {1, 1, 1},
     0,
     Quaternion::identity(),
     {1.3f, 1.45f, -5},
     {0, 0, 10},
     0.5f,
     false,
     0,
     {},
     {}},
    {"beside the edge",
     ColliderShape::Box,
     {1, 1, 1},
     0,
     Quaternion::identity(),
     {1.55f, 0, -5},
     {0, 0, 10},
     0.5f,
     false,
     0,
     {},
     {}},
    {"turned 45 degrees: edge first",
     ColliderShape::Box,
     {1, 1, 1},
     0,
     Quaternion::AngleAxis(45, Vector3::up()),
     {0, 0.2f, -5},
     {0, 0, 10},
     0.5f,
     true,
     (5.0f - std::sqrt(2.0f) - 0.5f) / 10.0f,
     {0, 0, -1},
     {0, 0.2f, -std::sqrt(2.0f)}},
    {"turned corner first",
     ColliderShape::Box,
     {1, 1, 1},
     0,
     Quaternion::FromToRotation({1, 1, 1}, {0, 0, -1}),
     {0, 0, -5},
     {0, 0, 10},
     0.5f,
     true,
     (5.0f - std::sqrt(3.0f) - 0.5f) / 10.0f,
     {0, 0, -1},
     {0, 0, -std::sqrt(3.0f)}},
    {"thin plate at speed",
     ColliderShape::Box,
     {2, 2, 0.025f},
     0,
     Quaternion::identity(),
     {0, 0, -5},
     {0, 0, 250},
     0.5f,
     true,
     4.475f / 250.0f,
     {0, 0, -1},
     {0, 0, -0.025f}},
    {"thin plate edge at speed",
     ColliderShape::Box,
     {2, 2, 0.025f},
     0,
     Quaternion::identity(),
     {2.3f, 0, -5},
     {0, 0, 250},
     0.5f,
     true,
     4.575f / 250.0f,
     {0.6f, 0, -0.8f},
     {2, 0, -0.025f}},
    {"sphere",
     ColliderShape::Sphere,
     {},
     1.0f,
     Quaternion::identity(),
     {0.9f, 0, -5},
     {0, 0, 10},
     0.5f,
     true,
     0.38f,
     {0.6f, 0, -0.8f},
     {0.6f, 0, -0.8f}},
};

TEST(PhysicsSweepTest, MeetsFacesEdgesAndCornersAtTheExactTime) {
    // Each case in its own frame, and again with the whole scene turned and moved.
    struct Frame {
        Quaternion rotation;
        Vector3 offset;
    };
    const Frame frames[] = {{Quaternion::identity(), Vector3::zero()},
                            {Quaternion::Euler(23, -71, 38), Vector3(3, -2, 7)}};
    for (const Frame& frame : frames) {
        for (const SweepCase& c : kSweepCases) {
            SCOPED_TRACE(testing::Message() << c.name << (frame.offset.x != 0 ? " (turned frame)" : ""));
            PhysicsWorld world;
            ColliderDef def = c.shape == ColliderShape::Box
                                  ? BoxDef(frame.offset, c.halfExtents, frame.rotation * c.rotation)
                                  : SphereDef(frame.offset, c.shapeRadius);
            const ColliderId collider = world.CreateCollider(def);
            const Vector3 start = frame.rotation * c.start + frame.offset;
            const Vector3 velocity = frame.rotation * c.velocity;
            const BodyId ball = world.CreateBody(BallDef(start, velocity, c.radius));

            Recorder recorder;
            recorder.handler = [](ContactInfo& contact) { contact.velocity = Vector3::zero(); };
            recorder.Step(world, 1, 1.0f);

            RaycastHit hit;
            const bool castHit = world.SphereCast(start, c.radius, velocity, velocity.Magnitude(), kAllLayers, hit);
            ASSERT_EQ(castHit, c.hits);
            if (!c.hits) {
                EXPECT_TRUE(recorder.contacts.empty());
                ExpectNear(start + velocity, world.GetBodyPosition(ball), 1e-5f, "flew on");
                continue;
            }
            ASSERT_EQ(recorder.contacts.size(), 1u);
            const ContactInfo& contact = recorder.contacts[0];
            const Vector3 normal = frame.rotation * c.normal;
            const Vector3 point = frame.rotation * c.point + frame.offset;
            EXPECT_EQ(contact.collider, collider);
            EXPECT_NEAR(contact.time, c.time, 1e-6f);
            ExpectNear(normal, contact.normal, 1e-5f, "normal");
            ExpectNear(point, contact.point, 1e-5f, "point");
            ExpectNear(start + velocity * c.time, contact.position, 1e-5f, "position");
            EXPECT_FALSE(contact.pushedOut);

            EXPECT_EQ(hit.collider, collider);
            EXPECT_NEAR(hit.distance, c.time * velocity.Magnitude(), 2e-5f);
            ExpectNear(normal, hit.normal, 1e-5f, "cast normal");
            ExpectNear(point, hit.point, 1e-5f, "cast point");
        }
    }
}

// Signed distance to an oriented box, written independently of the module (double precision).
double BoxDistance(Vector3 p, const ColliderDef& box) {
    const Vector3 local = Quaternion::Inverse(box.rotation.Normalized()) * (p - box.center);
    const double qx = std::fabs(double(local.x)) - box.halfExtents.x;
    const double qy = std::fabs(double(local.y)) - box.halfExtents.y;
    const double qz = std::fabs(double(local.z)) - box.halfExtents.z;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0), oz = std::max(qz, 0.0);
    return std::sqrt(ox * ox + oy * oy + oz * oz) + std::min(std::max(qx, std::max(qy, qz)), 0.0);
}

TEST(PhysicsSweepTest, AgreesWithMarchingTheDistanceAlongThePath) {
    // Random oriented boxes, many thin, and paths aimed near them so that faces, edges, corners and
    // near misses all occur. The first time the marched distance falls to the radius must be the
    // swept time of impact, and every clear miss must be a miss.
    Random random(1234);
    auto unit = [&] { return random.Range(-1.0f, 1.0f); };
    auto range = [&](float lo, float hi) { return random.Range(lo, hi); };
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 400; ++trial) {
        ColliderDef box = BoxDef({unit(), unit(), unit()}, {range(0.02f, 1.5f), range(0.02f, 1.5f), range(0.02f, 1.5f)},
                                 Quaternion::Euler(range(0, 360), range(0, 360), range(0, 360)));
        const float radius = range(0.05f, 0.8f);
        Vector3 start(unit(), unit(), unit());
        start = start.Normalized() * range(4.0f, 6.0f);
        const Vector3 aim = box.center + Vector3(unit(), unit(), unit()) * 2.0f;
        const Vector3 motion = (aim - start) * 2.0f;
        if (BoxDistance(start, box) < radius + 0.01) continue;

        constexpr int kSamples = 4000;
        int firstInside = -1;
        double minClearance = 1e9;
        for (int i = 0; i <= kSamples; ++i) {
            const double clearance = BoxDistance(start + motion * (float(i) / kSamples), box) - radius;
            minClearance = std::min(minClearance, clearance);
            if (clearance <= 0.0 && firstInside < 0) firstInside = i;
        }
        if (minClearance > -1e-4 && minClearance < 1e-3) continue;  // grazing: too close to call by sampling

        PhysicsWorld world;
        world.CreateCollider(box);
        RaycastHit hit;
        const bool castHit = world.SphereCast(start, radius, motion, motion.Magnitude(), kAllLayers, hit);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        if (firstInside < 0) {
            EXPECT_FALSE(castHit);
            ++misses;
            continue;
        }
        ASSERT_TRUE(castHit);
        ++hits;
        // The hit lies between the last sample outside and the first inside, on the surface.
        const float length = motion.Magnitude();
        EXPECT_GE(hit.distance / length, double(firstInside - 1) / kSamples - 1e-6);
        EXPECT_LE(hit.distance / length, double(firstInside) / kSamples + 1e-6);
        const Vector3 center = start + motion / length * hit.distance;
        EXPECT_NEAR(BoxDistance(center, box) - radius, 0.0, 2e-5);
        EXPECT_NEAR(BoxDistance(hit.point, box), 0.0, 2e-5);
        ExpectNear(hit.normal * radius, center - hit.point, 2e-5f, "normal points from the surface to the centre");
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 50);
}

// ---- a closed stage: thousands of bounces -----------------------------------------------------

// The inner half sizes of a box stage whose six walls are thin boxes overlapping at the corners.
struct StageFixture {
    static constexpr float kThickness = 0.05f;
    Vector3 inner{2.0f, 3.0f, 6.0f};
    PhysicsWorld world;
    std::vector<ColliderId> walls;

    StageFixture() {
        const float h = kThickness * 0.5f;
        const Vector3 outer = inner + Vector3(kThickness, kThickness, kThickness);
        for (float side : {-1.0f, 1.0f}) {
            walls.push_back(world.CreateCollider(BoxDef({side * (inner.x + h), 0, 0}, {h, outer.y, outer.z})));
            walls.push_back(world.CreateCollider(BoxDef({0, side * (inner.y + h), 0}, {outer.x, h, outer.z})));
            walls.push_back(world.CreateCollider(BoxDef({0, 0, side * (inner.z + h)}, {outer.x, outer.y, h})));
        }
    }
};

// Where a ball bouncing between -limit and +limit is after travelling `distance` from `start`.
double Fold(double start, double distance, double limit) {
    const double period = 4.0 * limit;
    double u = std::fmod(start + distance + limit, period);
    if (u < 0) u += period;
    return u <= 2.0 * limit ? u - limit : 3.0 * limit - u;
}

// How many walls (odd multiples of limit) the unfolded coordinate passes.
long long Crossings(double start, double distance, double limit) {
    const double a = std::min(start, start + distance) / limit;
    const double b = std::max(start, start + distance) / limit;
    return static_cast<long long>(std::floor((b + 1.0) / 2.0) - std::floor((a + 1.0) / 2.0));
}

TEST(PhysicsStageTest, MirroredBallStaysInsideAndFollowsTheFoldedLineForThousandsOfSteps) {
    StageFixture stage;
    const float r = 0.25f;
    const Vector3 start(0.3f, -0.7f, 1.1f);
    const Vector3 velocity(37.0f, -53.0f, 200.0f);
    const BodyId ball = stage.world.CreateBody(BallDef(start, velocity, r));
    Recorder recorder;
    const Vector3 limit = stage.inner - Vector3(r, r, r);
    constexpr int kSteps = 5000;
    double worst = 0.0;
    for (int i = 1; i <= kSteps; ++i) {
        recorder.Step(stage.world);
        const Vector3 p = stage.world.GetBodyPosition(ball);
        ASSERT_LE(std::fabs(p.x), limit.x + 1e-4f) << "step " << i;
        ASSERT_LE(std::fabs(p.y), limit.y + 1e-4f) << "step " << i;
        ASSERT_LE(std::fabs(p.z), limit.z + 1e-4f) << "step " << i;
        const double t = double(kStep) * i;
        worst = std::max({worst, std::fabs(p.x - Fold(start.x, velocity.x * t, limit.x)),
                          std::fabs(p.y - Fold(start.y, velocity.y * t, limit.y)),
                          std::fabs(p.z - Fold(start.z, velocity.z * t, limit.z))});
    }
    EXPECT_LT(worst, 1e-3);
    // Every wall reached is reported once: no bounce lost, none doubled.
    const double total = double(kStep) * kSteps;
    EXPECT_EQ(static_cast<long long>(recorder.contacts.size()), Crossings(start.x, velocity.x * total, limit.x) +
                                                                    Crossings(start.y, velocity.y * total, limit.y) +
                                                                    Crossings(start.z, velocity.z * total, limit.z));
    // Mirroring off axis-aligned walls only flips signs: the speed is kept exactly.
    const Vector3 v = stage.world.GetBodyVelocity(ball);
    EXPECT_EQ(std::fabs(v.x), velocity.x);
    EXPECT_EQ(std::fabs(v.y), -velocity.y);
    EXPECT_EQ(std::fabs(v.z), velocity.z);
}

// ---- a step goes on after a bounce ----------------------------------------------------------

TEST(PhysicsStepTest, RestOfTheStepContinuesAtTheHandlersVelocity) {
    // A wall face at z = 1. One bounce within the step, worked out by hand in the same float steps.
    {
        PhysicsWorld world;
        world.CreateCollider(BoxDef({0, 0, 1.025f}, {2, 2, 0.025f}));
        const Vector3 p0(0.1f, 0.2f, 0.0f);
        const Vector3 v0(3.0f, -2.0f, 100.0f);
        const BodyId ball = world.CreateBody(BallDef(p0, v0));
        Recorder recorder;
        recorder.Step(world);
        const double face = double(1.025f) - double(0.025f);
        const float t = static_cast<float>((face - 0.25 - 0.0) / 100.0);
        const Vector3 p1 = p0 + v0 * t;
        const Vector3 v1(3.0f, -2.0f, -100.0f);
        const Vector3 p2 = p1 + v1 * (kStep - t);
        ASSERT_EQ(recorder.contacts.size(), 1u);
        EXPECT_FLOAT_EQ(recorder.contacts[0].time, t);
        EXPECT_FLOAT_EQ(recorder.contacts[0].position.z, p1.z);
        EXPECT_TRUE(Vector3::ExactlyEquals(recorder.contacts[0].arrivalVelocity, v0));
        const Vector3 p = world.GetBodyPosition(ball);
        EXPECT_FLOAT_EQ(p.x, p2.x);
        EXPECT_FLOAT_EQ(p.y, p2.y);
        EXPECT_FLOAT_EQ(p.z, p2.z);
        EXPECT_TRUE(Vector3::ExactlyEquals(world.GetBodyVelocity(ball), v1));
    }
    // Two walls 2 apart: at 150 units/s the ball meets both within one step and ends where it began.
    {
        PhysicsWorld world;
        const ColliderId front = world.CreateCollider(BoxDef({0, 0, 1.025f}, {2, 2, 0.025f}));
        const ColliderId back = world.CreateCollider(BoxDef({0, 0, -1.025f}, {2, 2, 0.025f}));
        const BodyId ball = world.CreateBody(BallDef({0, 0, 0}, {0, 0, 150}));
        Recorder recorder;
        recorder.Step(world);
        ASSERT_EQ(recorder.contacts.size(), 2u);
        EXPECT_EQ(recorder.contacts[0].collider, front);
        EXPECT_EQ(recorder.contacts[1].collider, back);
        EXPECT_FLOAT_EQ(recorder.contacts[0].time, 0.005f);
        EXPECT_FLOAT_EQ(recorder.contacts[1].time, 0.015f);
        EXPECT_NEAR(world.GetBodyPosition(ball).z, 0.0f, 1e-6f);
        EXPECT_EQ(world.GetBodyVelocity(ball).z, 150.0f);
    }
}

TEST(PhysicsStepTest, AColliderIsMetWhereItWasLastPlacedAndTurned) {
    // A plate facing z, placed away, in the ball's path, turned to face x, and back again. Each
    // case starts the ball afresh and stops it at its first contact.
    PhysicsWorld world;
    const ColliderId plate = world.CreateCollider(BoxDef({50, 0, 1.025f}, {2, 2, 0.025f}));
    const BodyId ball = world.CreateBody(BallDef({0, 0, 0}, {0, 0, 0}));
    const Quaternion facingX = Quaternion::AngleAxis(90, Vector3::up());
    struct Case {
        const char* name;
        Vector3 center;
        Quaternion rotation;
        Vector3 start, velocity;
        bool hits;
        float time;
    };
    const Case cases[] = {
        {"away", {50, 0, 1.025f}, Quaternion::identity(), {0, 0, 0}, {0, 0, 100}, false, 0},
        {"in the path", {0, 0, 1.025f}, Quaternion::identity(), {0, 0, 0}, {0, 0, 100}, true, 0.0075f},
        // Only the turned plate reaches z = 2.5; its unturned box never did.
        {"turned", {0, 0, 1.025f}, facingX, {-1, 0, 2.5f}, {100, 0, 0}, true, 0.00725f},
        {"placed as before", {0, 0, 1.025f}, Quaternion::identity(), {0, 0, 0}, {0, 0, 100}, true, 0.0075f},
        {"same place again", {0, 0, 1.025f}, Quaternion::identity(), {0, 0, 0}, {0, 0, 100}, true, 0.0075f},
    };
    Recorder recorder;
    recorder.handler = [](ContactInfo& contact) { contact.velocity = Vector3::zero(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.SetColliderPose(plate, c.center, c.rotation);
        world.SetBodyPosition(ball, c.start);
        world.SetBodyVelocity(ball, c.velocity);
        recorder.contacts.clear();
        recorder.Step(world);
        ASSERT_EQ(recorder.contacts.size(), c.hits ? 1u : 0u);
        if (c.hits) {
            EXPECT_NEAR(recorder.contacts[0].time, c.time, 1e-6f);
        }
        RaycastHit hit;
        EXPECT_EQ(world.SphereCast(c.start, 0.25f, c.velocity, c.velocity.Magnitude() * kStep, kAllLayers, hit),
                  c.hits);
        // A hair past the contact (or where the plate was met before it was moved away).
        const Vector3 into = c.start + c.velocity * ((c.hits ? c.time : 0.0075f) + 1e-4f);
        std::vector<ColliderId> overlaps;
        EXPECT_EQ(world.OverlapSphere(into, 0.25f, kAllLayers, overlaps), c.hits ? 1 : 0);
    }
}

TEST(PhysicsStepTest, ThinWallsStopTheBallAtAnySpeed) {
    const float speeds[] = {25.0f, 200.0f, 1000.0f, 20000.0f};
    const Quaternion turns[] = {Quaternion::identity(), Quaternion::Euler(0, 30, 0), Quaternion::Euler(20, 35, 10)};
    for (const Quaternion& turn : turns) {
        for (float speed : speeds) {
            for (bool mirror : {true, false}) {
                SCOPED_TRACE(testing::Message() << "speed " << speed << (mirror ? " mirrored" : " pressing") << " turn "
                                                << turn.EulerAngles().y);
                PhysicsWorld world;
                const ColliderDef wallDef = BoxDef({0, 0, 2}, {3, 3, 0.025f}, turn);
                world.CreateCollider(wallDef);
                const BodyId ball = world.CreateBody(BallDef({0, 0, 0}, {0, 0, speed}));
                Recorder recorder;
                if (!mirror) recorder.handler = nullptr;  // leaves the velocity pointing into the wall
                for (int i = 0; i < 20; ++i) {
                    recorder.Step(world);
                    // Never past the near face of the wall (in the wall's frame, z < -thickness/2 - r).
                    const Vector3 local =
                        Quaternion::Inverse(wallDef.rotation) * (world.GetBodyPosition(ball) - wallDef.center);
                    ASSERT_LE(local.z, -0.275f + 1e-4f) << "step " << i;
                }
                if (mirror) {
                    EXPECT_EQ(recorder.contacts.size(), 1u);
                } else {
                    // Pressed against the wall: met again at the start of every later step.
                    ASSERT_GE(recorder.contacts.size(), 2u);
                    EXPECT_EQ(recorder.contacts.back().time, 0.0f);
                    EXPECT_TRUE(recorder.contacts.back().wasTouching);
                    EXPECT_FALSE(recorder.contacts.front().wasTouching);
                }
            }
        }
    }
}

TEST(PhysicsStepTest, TouchingSurfaceIsMetOnlyWhenMovingIntoIt) {
    struct Case {
        const char* name;
        float velocityZ;
        size_t contacts;
    };
    const Case cases[] = {{"leaving", -10.0f, 0}, {"sliding along", 0.0f, 0}, {"moving into", 10.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld world;
        world.CreateCollider(BoxDef({0, 0, 1.025f}, {2, 2, 0.025f}));  // face at z = 1
        const BodyId ball = world.CreateBody(BallDef({0, 0, 0.75f}, {3, 0, c.velocityZ}));
        Recorder recorder;
        recorder.Step(world, 3);
        ASSERT_EQ(recorder.contacts.size(), c.contacts);
        if (c.contacts == 1) {
            EXPECT_EQ(recorder.contacts[0].time, 0.0f);
            EXPECT_FALSE(recorder.contacts[0].pushedOut);
            EXPECT_EQ(world.GetBodyVelocity(ball).z, -10.0f);  // mirrored once, then gone
        }
    }
}

TEST(PhysicsStepTest, OverlapAtTheStartIsPushedOutTheShortestWay) {
    // A racket plate with half extents (1, 1, 0.1) is placed so that it overlaps the ball.
    struct Case {
        const char* name;
        Vector3 ball;
        Vector3 pushedTo;
        Vector3 normal;
    };
    const float edgeDistance = std::sqrt(0.1f * 0.1f + 0.05f * 0.05f);
    const Vector3 edgeNormal = Vector3(0.1f, 0, -0.05f) / edgeDistance;
    const Case cases[] = {
        {"centre outside, near the face", {0.3f, 0, -0.2f}, {0.3f, 0, -0.35f}, {0, 0, -1}},
        {"centre inside, nearest the x face", {0.95f, 0, 0}, {1.25f, 0, 0}, {1, 0, 0}},
        {"near the edge", {1.1f, 0, -0.15f}, Vector3(1, 0, -0.1f) + edgeNormal * 0.25f, edgeNormal},
    };
    for (const Case& c : cases) {
        for (bool handlerLeaves : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (handlerLeaves ? ", sent away" : ", left pressing"));
            PhysicsWorld world;
            const ColliderId racket = world.CreateCollider(BoxDef({0, 0, 5}, {1, 1, 0.1f}));
            const BodyId ball = world.CreateBody(BallDef(c.ball, c.normal * -4.0f));  // heading into it
            world.SetColliderPose(racket, {0, 0, 0}, Quaternion::identity());         // moved into the ball
            Recorder recorder;
            const Vector3 away = c.normal * 5.0f;
            recorder.handler = [&](ContactInfo& contact) {
                if (handlerLeaves) contact.velocity = away;
            };
            recorder.Step(world);
            ASSERT_EQ(recorder.contacts.size(), 1u);
            const ContactInfo& contact = recorder.contacts[0];
            EXPECT_TRUE(contact.pushedOut);
            EXPECT_EQ(contact.time, 0.0f);
            ExpectNear(c.normal, contact.normal, 1e-5f, "normal");
            ExpectNear(c.pushedTo, contact.position, 1e-5f, "pushed-out position");
            const Vector3 expectedEnd = handlerLeaves ? c.pushedTo + away * kStep : c.pushedTo;
            ExpectNear(expectedEnd, world.GetBodyPosition(ball), 1e-5f, "end of step");
        }
    }
}

TEST(PhysicsStepTest, BallWedgedBetweenTwoWallsMeetsEachAsNewOnceAndStopsAtTheContactLimit) {
    // The gap is exactly the ball's diameter: every mirror sends it straight into the other wall.
    PhysicsWorld world;
    world.CreateCollider(BoxDef({-0.35f, 0, 0}, {0.1f, 1, 1}));
    world.CreateCollider(BoxDef({0.35f, 0, 0}, {0.1f, 1, 1}));
    const BodyId ball = world.CreateBody(BallDef({0, 0, 0}, {5, 0, 0}));
    Recorder recorder;
    recorder.Step(world);
    EXPECT_EQ(static_cast<int>(recorder.contacts.size()), world.settings().maxContactsPerStep);
    // Each wall is new once; meeting it again within the step is still touching it.
    int fresh = 0;
    for (const ContactInfo& c : recorder.contacts) fresh += c.wasTouching ? 0 : 1;
    EXPECT_EQ(fresh, 2);
    recorder.Step(world);
    EXPECT_EQ(static_cast<int>(recorder.contacts.size()), 2 * world.settings().maxContactsPerStep);
    EXPECT_NEAR(world.GetBodyPosition(ball).x, 0.0f, 1e-6f);
}

TEST(PhysicsStepTest, AngularVelocityOnlyTurnsTheRotation) {
    PhysicsWorld world;
    const BodyId ball = world.CreateBody(BallDef({0, 0, 0}, {0, 0, 1}));
    world.SetBodyAngularVelocity(ball, {0, Mathf::PI, 0});  // half a turn per second about y
    Recorder recorder;
    recorder.Step(world, 25);  // half a second
    ExpectNear(Vector3::right(), world.GetBodyRotation(ball) * Vector3::forward(), 1e-5f, "quarter turn");
    ExpectNear({0, 0, 0.5f}, world.GetBodyPosition(ball), 1e-5f, "path unchanged");
}

// ---- contact and trigger events -------------------------------------------------------------

TEST(PhysicsEventTest, ContactEnterAndExitComeFromDiffingSteps) {
    PhysicsWorld world;
    const ColliderId wall = world.CreateCollider(BoxDef({0, 0, 1.025f}, {2, 2, 0.025f}));  // face at z = 1
    // 0.25 from the face at 10 units/s: the contact comes 0.005 s into the second step.
    world.CreateBody(BallDef({0, 0, 0.5f}, {0, 0, 10}));
    Recorder recorder;
    recorder.Step(world, 3);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"s2 contact-enter b1 c1", "s3 contact-exit b1 c1"}));
    ASSERT_EQ(recorder.contacts.size(), 1u);

    // Pressing against the wall (velocity left pointing into it) keeps the pair: one enter, and the
    // exit only the step after the handler finally sends the ball away.
    PhysicsWorld pressWorld;
    pressWorld.CreateCollider(BoxDef({0, 0, 1.025f}, {2, 2, 0.025f}));
    pressWorld.CreateBody(BallDef({0, 0, 0.5f}, {0, 0, 10}));
    Recorder press;
    press.handler = nullptr;
    press.Step(pressWorld, 5);
    press.handler = Mirror;
    press.Step(pressWorld, 2);
    EXPECT_EQ(press.events, (std::vector<std::string>{"s2 contact-enter b1 c1", "s7 contact-exit b1 c1"}));
    EXPECT_EQ(recorder.contacts[0].collider, wall);
}

TEST(PhysicsEventTest, EventsComeInBodyThenColliderOrderWithTheFirstContactsData) {
    PhysicsWorld world;
    // c1 for body 2; c2 and c3 a corridor for body 1, which meets c3 first and c2 later.
    world.CreateCollider(BoxDef({20, 0, 1.025f}, {2, 2, 0.025f}));
    world.CreateCollider(BoxDef({-1.1f, 0, 0}, {0.1f, 2, 2}));  // face at x = -1
    world.CreateCollider(BoxDef({1.1f, 0, 0}, {0.1f, 2, 2}));   // face at x = +1
    world.CreateBody(BallDef({0.5f, 0, 0}, {100, 0, 0}));
    world.CreateBody(BallDef({20, 0, 0.5f}, {0, 0, 100}));
    struct EnterRecorder : Recorder {
        std::vector<ContactEvent> enters;
        void OnContactEnter(const ContactEvent& e) override {
            enters.push_back(e);
            Recorder::OnContactEnter(e);
        }
    } recorder;
    recorder.Step(world);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"s1 contact-enter b1 c2", "s1 contact-enter b1 c3", "s1 contact-enter b2 c1"}));
    ASSERT_EQ(recorder.contacts.size(), 3u);
    EXPECT_EQ(recorder.contacts[0].collider.index, 3u);  // in time order inside the step
    ASSERT_EQ(recorder.enters.size(), 3u);
    ExpectNear({-1, 0, 0}, recorder.enters[0].point, 1e-6f, "c2 point");
    ExpectNear({1, 0, 0}, recorder.enters[0].normal, 1e-6f, "c2 normal");
    ExpectNear({-100, 0, 0}, recorder.enters[0].arrivalVelocity, 1e-6f, "c2 arrival");
    ExpectNear({100, 0, 0}, recorder.enters[1].arrivalVelocity, 1e-6f, "c3 arrival");
}

TEST(PhysicsEventTest, TriggersAreEnteredByThePathAndDoNotBlock) {
    struct Case {
        const char* name;
        ColliderDef trigger;
        float speed;
        std::vector<std::string> expected;
        float endZ;  // after 12 steps
    };
    // Thin trigger at z = 2 crossed within the first step at 200 units/s; a thick one (z 1..3)
    // met by a ball of radius 0.25 from z = 0.75 to 3.25 at 0.4 per step: steps 2 to 9.
    const Case cases[] = {
        {"thin box at speed",
         TriggerDef(BoxDef({0, 0, 2}, {3, 3, 0.025f})),
         200.0f,
         {"s1 trigger-enter b1 c1", "s2 trigger-exit b1 c1"},
         200.0f * 12 * kStep},
        {"small sphere at speed",
         TriggerDef(SphereDef({0, 0, 2}, 0.1f)),
         200.0f,
         {"s1 trigger-enter b1 c1", "s2 trigger-exit b1 c1"},
         200.0f * 12 * kStep},
        {"thick box, slow",
         TriggerDef(BoxDef({0, 0, 2}, {3, 3, 1})),
         20.0f,
         {"s2 trigger-enter b1 c1", "s10 trigger-exit b1 c1"},
         20.0f * 12 * kStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld world;
        world.CreateCollider(c.trigger);
        const BodyId ball = world.CreateBody(BallDef({0, 0, 0}, {0, 0, c.speed}));
        Recorder recorder;
        recorder.Step(world, 12);
        EXPECT_EQ(recorder.events, c.expected);
        EXPECT_TRUE(recorder.contacts.empty());
        EXPECT_NEAR(world.GetBodyPosition(ball).z, c.endZ, 1e-3f);
    }
}

// ---- layers ---------------------------------------------------------------------------------

TEST(PhysicsLayerTest, LayersThatDoNotCollidePassThroughAndCastsFollowTheMask) {
    constexpr int kBall = 3, kWall = 5;
    PhysicsWorld world;
    ColliderDef wallDef = BoxDef({0, 0, 1.025f}, {2, 2, 0.025f});
    wallDef.layer = kWall;
    const ColliderId wall = world.CreateCollider(wallDef);
    ColliderDef zoneDef = TriggerDef(BoxDef({0, 0, 0.5f}, {2, 2, 0.1f}));
    zoneDef.layer = kWall;
    world.CreateCollider(zoneDef);
    BodyDef ballDef = BallDef({0, 0, 0}, {0, 0, 50});
    ballDef.layer = kBall;

    world.SetLayerCollision(kWall, kBall, false);
    EXPECT_FALSE(world.GetLayerCollision(kBall, kWall));  // symmetric
    EXPECT_TRUE(world.GetLayerCollision(kBall, kBall));
    {
        const BodyId ball = world.CreateBody(ballDef);
        Recorder recorder;
        recorder.Step(world, 3);
        EXPECT_TRUE(recorder.contacts.empty());
        EXPECT_TRUE(recorder.events.empty());
        EXPECT_NEAR(world.GetBodyPosition(ball).z, 3.0f, 1e-5f);
        world.DestroyBody(ball);
    }
    world.SetLayerCollision(kBall, kWall, true);
    {
        const BodyId ball = world.CreateBody(ballDef);
        Recorder recorder;
        recorder.Step(world, 3);
        ASSERT_EQ(recorder.contacts.size(), 1u);
        EXPECT_EQ(recorder.contacts[0].collider, wall);
        EXPECT_LT(world.GetBodyPosition(ball).z, 0.75f);
        EXPECT_FALSE(recorder.events.empty());
    }
    RaycastHit hit;
    EXPECT_FALSE(world.SphereCast({0, 0, 0}, 0.25f, {0, 0, 1}, 10, ~(1u << kWall), hit));
    EXPECT_TRUE(world.SphereCast({0, 0, 0}, 0.25f, {0, 0, 1}, 10, 1u << kWall, hit));
    EXPECT_EQ(hit.collider, wall);
}

// ---- sphere casts ---------------------------------------------------------------------------

TEST(PhysicsQueryTest, SphereCastSkipsStartOverlapsAndSurfacesItLeaves) {
    PhysicsWorld world;
    const ColliderId a = world.CreateCollider(BoxDef({0, 0, 0}, {1, 1, 1}));
    const ColliderId b = world.CreateCollider(BoxDef({0, 0, 5}, {1, 1, 0.5f}));
    const ColliderId behind = world.CreateCollider(BoxDef({0, 0, -5}, {1, 1, 0.5f}));
    ColliderDef zoneDef = TriggerDef(BoxDef({0, 0, 3}, {1, 1, 0.1f}));
    zoneDef.userData = 77;
    const ColliderId zone = world.CreateCollider(zoneDef);

    struct Case {
        const char* name;
        Vector3 origin;
        Vector3 direction;
        bool includeTriggers;
        ColliderId expected;
        float distance;
    };
    const Case cases[] = {
        {"starting inside a: a is skipped", {0, 0, 0}, {0, 0, 1}, false, b, 5 - 0.5f - 0.25f},
        {"triggers when asked", {0, 0, 0}, {0, 0, 2}, true, zone, 3 - 0.1f - 0.25f},
        {"touching a and leaving it", {0, 0, -1.25f}, {0, 0, -1}, false, behind, 5 - 0.5f - 1.25f - 0.25f},
        {"touching a and moving into it", {0, 0, -1.25f}, {0, 0, 1}, false, a, 0.0f},
        {"nothing within reach", {0, 0, 1.25f}, {0, 1, 0}, false, ColliderId{}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        hit.distance = -1.0f;
        const bool found = world.SphereCast(c.origin, 0.25f, c.direction, 100.0f, kAllLayers, hit, c.includeTriggers);
        ASSERT_EQ(found, static_cast<bool>(c.expected));
        if (!found) {
            EXPECT_EQ(hit.distance, -1.0f);  // untouched
            continue;
        }
        EXPECT_EQ(hit.collider, c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
        EXPECT_NEAR(std::fabs(hit.normal.z), 1.0f, 1e-6f);
    }
    RaycastHit hit;
    ASSERT_TRUE(world.SphereCast({0, 0, 0}, 0.25f, {0, 0, 1}, 100.0f, kAllLayers, hit, true));
    EXPECT_EQ(hit.userData, 77u);
    EXPECT_FALSE(world.SphereCast({0, 0, 0}, 0.25f, {0, 0, 1}, 4.0f, kAllLayers, hit));  // b is 4.25 away

    std::vector<ColliderId> overlaps;
    EXPECT_EQ(world.OverlapSphere({0, 0, 1.2f}, 0.25f, kAllLayers, overlaps), 1);
    EXPECT_EQ(overlaps, std::vector<ColliderId>{a});
    EXPECT_EQ(world.OverlapSphere({0, 0, 2.95f}, 0.25f, kAllLayers, overlaps, true), 1);
    EXPECT_EQ(overlaps, std::vector<ColliderId>{zone});
}

// ---- removing objects from inside handlers --------------------------------------------------

TEST(PhysicsLifetimeTest, RemovingAndCreatingObjectsInsideHandlersIsSafe) {
    PhysicsWorldSettings settings;
    settings.expectedColliders = 1;  // so that creating colliders in a handler reallocates
    settings.expectedBodies = 1;
    PhysicsWorld world(settings);
    const ColliderId wall = world.CreateCollider(BoxDef({0, 0, 1.025f}, {2, 2, 0.025f}));
    const ColliderId zone = world.CreateCollider(TriggerDef(BoxDef({10, 0, 0.5f}, {1, 1, 0.1f})));
    // Stepped first, so its zone pair is noted before the other body's handler removes it.
    const BodyId doomed = world.CreateBody(BallDef({10, 0, 0.0f}, {0, 0, 30}));
    const BodyId first = world.CreateBody(BallDef({0, 0, 0.7f}, {0, 0, 10}));

    Recorder recorder;
    std::vector<ColliderId> created;
    recorder.handler = [&](ContactInfo& contact) {
        Mirror(contact);
        world.DestroyCollider(contact.collider);  // the wall goes at its own contact
        for (int i = 0; i < 20; ++i)
            created.push_back(world.CreateCollider(BoxDef({50.0f + float(i), 0, 0}, {1, 1, 1})));
        world.DestroyBody(doomed);  // another body, already stepped into the zone
    };
    recorder.Step(world);
    EXPECT_FALSE(world.IsValid(wall));
    EXPECT_FALSE(world.IsValid(doomed));
    EXPECT_TRUE(recorder.events.empty());  // the wall's enter and the zone's enter name removed objects
    EXPECT_EQ(world.GetBodyVelocity(first).z, -10.0f);
    recorder.handler = Mirror;
    recorder.Step(world, 3);
    EXPECT_TRUE(recorder.events.empty());  // and no exits for them later
    EXPECT_EQ(recorder.contacts.size(), 1u);

    // A body removed by its own contact handler stops there; others go on.
    const BodyId selfRemoving = world.CreateBody(BallDef({0, 0, -3}, {0, 0, -100}));
    world.CreateCollider(BoxDef({0, 0, -5.025f}, {2, 2, 0.025f}));
    recorder.handler = [&](ContactInfo& contact) { world.DestroyBody(contact.body); };
    recorder.Step(world, 2);
    EXPECT_FALSE(world.IsValid(selfRemoving));
    EXPECT_TRUE(world.IsValid(first));

    // An old id stays dead when its slot is reused.
    world.DestroyCollider(zone);
    const ColliderId reused = world.CreateCollider(BoxDef({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(reused.index, zone.index);
    EXPECT_NE(reused, zone);
    world.DestroyCollider(zone);
    EXPECT_TRUE(world.IsValid(reused));
    EXPECT_EQ(world.GetColliderDef(zone).userData, 0u);
    EXPECT_FALSE(world.IsValid(ColliderId{}));

    // Removing from an event handler skips that object's later events in the same step.
    PhysicsWorld events;
    events.CreateCollider(TriggerDef(BoxDef({0, 0, 1}, {1, 1, 0.1f})));
    events.CreateCollider(TriggerDef(BoxDef({0, 0, 1.5f}, {1, 1, 0.1f})));
    events.CreateBody(BallDef({0, 0, 0}, {0, 0, 100}));
    struct Remover : Recorder {
        PhysicsWorld* world = nullptr;
        void OnTriggerEnter(const TriggerEvent& e) override {
            Recorder::OnTriggerEnter(e);
            world->DestroyCollider({e.collider.index + 1, 1});
        }
    } remover;
    remover.world = &events;
    remover.Step(events);
    EXPECT_EQ(remover.events, std::vector<std::string>{"s1 trigger-enter b1 c1"});
}

}  // namespace
}  // namespace swerve
