// MeshRenderer and TrailRenderer: what an object looks like. Headless runs keep the values; the
// window's renderer draws them.
#pragma once

#include "platform/core/Engine.h"
#include "platform/math/Color.h"
#include "platform/render/Material.h"

namespace swerve {

enum class MeshKind { Cube, Sphere, Quad, Ring };

class MeshRenderer : public ComponentT<MeshRenderer> {
public:
    MeshKind mesh = MeshKind::Cube;
    Material material;
};

// A ribbon left behind a moving object, fading from startColor to endColor over `time` seconds.
class TrailRenderer : public ComponentT<TrailRenderer> {
public:
    Color startColor = Color(1, 1, 1, 1);
    Color endColor = Color(1, 1, 1, 0);
    float time = 0.25f;      // seconds a point of the trail lasts
    float startWidth = 0.3f;  // world units
    float endWidth = 0.0f;
};

}  // namespace swerve
