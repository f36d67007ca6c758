// MeshRenderer and TrailRenderer: what an object looks like. Headless runs keep the values; the
// window's renderer draws them.
//
// The meshes, in the object's own units (scaled by its transform):
//   Cube    the unit cube around the origin, -0.5..0.5 on each axis
//   Sphere  a sphere of diameter 1 around the origin
//   Quad    the unit square in the xy plane around the origin, facing -z (the camera)
//   Ring    the outline of the unit square in the xy plane, standing on the origin: x -0.5..0.5,
//           y 0..1. An object placed on a floor and scaled to the space above rings that space.
#pragma once

#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Color.h"
#include "platform/math/Vector3.h"
#include "platform/render/Material.h"

namespace swerve {

enum class MeshKind { Cube, Sphere, Quad, Ring };

class MeshRenderer : public ComponentT<MeshRenderer> {
public:
    MeshKind mesh = MeshKind::Cube;
    Material material;

    // Every renderer that is enabled on an active object, in the order they were enabled: the
    // renderer walks these instead of the whole scene, so drawing a frame allocates nothing.
    static const std::vector<MeshRenderer*>& EnabledRenderers();
    void OnEnable() override;
    void OnDisable() override;
};

// A ribbon left behind a moving object, fading from startColor to endColor over `time` seconds.
class TrailRenderer : public ComponentT<TrailRenderer> {
public:
    Color startColor = Color(1, 1, 1, 1);
    Color endColor = Color(1, 1, 1, 0);
    float time = 0.25f;       // seconds a point of the trail lasts
    float startWidth = 0.3f;  // world units
    float endWidth = 0.0f;

    static const std::vector<TrailRenderer*>& EnabledTrails();
    void OnEnable() override;
    void OnDisable() override;
};

// A steady stream of soft motes in a box around the object, each drifting along `velocity` for
// `lifetime` seconds of game time, then born again elsewhere in the box. The system starts empty
// at time 0 and fills over its first lifetime; `time` (seconds played) may be set, to show it as if
// it had run that long. Which mote is where follows from the time alone, so a redraw and every
// run show the same picture.
class ParticleSystem : public ComponentT<ParticleSystem> {
public:
    int maxParticles = 60;
    float lifetime = 4.0f;                 // seconds
    Vector3 boxSize = Vector3(1, 1, 1);    // world units, around the object's position
    Vector3 velocity = Vector3(0, 0, -1);  // world units per second
    float size = 0.05f;                    // half the side of a mote, world units
    Color color = Color(1, 1, 1, 0.5f);
    // Motes keep to the box's faces: each lies on one of the four faces along z, as dust on glass.
    bool onSideFaces = false;
    double time = 0;

    void Update() override { time += double(engine().deltaTime()); }

    static const std::vector<ParticleSystem*>& EnabledSystems();
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace swerve
