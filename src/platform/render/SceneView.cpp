/*
 * Turns an engine's enabled cameras, renderers and canvases into flat lists that can be drawn
 * without walking the scene. Build() sets the frame number, advances the trail and burst slots
 * once, then appends each camera's meshes and effect vertices to shared arrays, with a CameraPass
 * recording that camera's range, and lays out the UI last. Trails and bursts outlive a frame in
 * fixed slots, and comparing a slot's lastFrame with frame_ tells whether its owner is still on
 * show. The slot updates must therefore come after frame_ is set and before any effects are
 * emitted. The draw lists keep raw pointers to components, so they are good only while those
 * components exist.
 */
#include "platform/render/SceneView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace swerve {

namespace {

constexpr const char* FRESNEL_COLOR = "_fresnelColor";

// Rounds to the nearest pixel edge, halves going up, and keeps the result on the screen: 0.5 of
// 1281 pixels is 640.5 and gives 641.
int Edge(float fraction, int size) {
    const long v = std::lround(double(fraction) * double(size));
    return int(std::clamp(v, 0L, long(size)));
}

// A small integer hash (lowbias32): the same burst draws the same particles on every redraw.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
// Uses only the low 24 bits, which a float holds exactly. Both ends can occur: 0 gives 0.0 and
// 0xffffff gives 1.0.
float Unit(uint32_t h) { return float(h & 0xffffffU) / float(0xffffffU); }

// An even spread over the sphere: picking z evenly in -1..1 and then an angle around the z axis
// does not crowd the poles. The xor gives the angle a different hash from the one z used, and the
// max keeps rounding from handing sqrt a negative number.
Vector3 SphereDirection(uint32_t seed) {
    const float z = Unit(Hash(seed)) * 2.0f - 1.0f;
    const float phi = Unit(Hash(seed ^ 0x9e3779b9U)) * 2.0f * Mathf::PI;
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
}

// Multiplies the alpha of the enabled groups above the object, so parents at 0.5 and 0.8 give 0.4.
// The object's own group is left out because WalkUi applies it, and counting it here would fade
// the object twice.
float GroupAlphaAbove(const Object& object) {
    float alpha = 1.0f;
    for (const Object* o = object.parent(); o; o = o->parent()) {
        const CanvasGroup* g = o->GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        alpha *= g->alpha;
        // The group that ignores its parents still counts itself; only what lies above it is
        // dropped.
        if (g->ignoreParentGroups) break;
    }
    return alpha;
}

}  // namespace

namespace {
struct LookTable {
    std::vector<std::pair<std::string, SurfaceLook>> looks;  // a handful: a scan beats a map
};
}  // namespace

// Declaring a name again replaces its look, so the table holds at most one entry per name and
// LookOf can stop at the first match.
void DeclareLook(Engine& engine, std::string name, SurfaceLook look) {
    auto& looks = engine.State<LookTable>().looks;
    for (auto& entry : looks) {
        if (entry.first == name) {
            entry.second = look;
            return;
        }
    }
    looks.emplace_back(std::move(name), look);
}

// A shader name that was never declared is drawn as Lit rather than being an error.
SurfaceLook LookOf(const Engine& engine, std::string_view shader) {
    if (const LookTable* table = engine.FindState<LookTable>()) {
        for (const auto& [name, look] : table->looks) {
            if (name == shader) return look;
        }
    }
    return SurfaceLook::Lit;
}

PixelRect ViewportPixels(const ViewportRect& r, int screenWidth, int screenHeight) {
    // Rounds the two edges instead of the width, so neighbouring views meet without a gap or an
    // overlap. Two halves of a 1281 pixel screen become 0..641 and 641..1281, widths 641 and 640.
    const int x0 = Edge(r.x, screenWidth), x1 = Edge(r.x + r.width, screenWidth);
    const int y0 = Edge(r.y, screenHeight), y1 = Edge(r.y + r.height, screenHeight);
    // A rect with a negative size ends up empty instead of passing on a negative width.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

CameraView MakeCameraView(const Camera& camera, int screenWidth, int screenHeight) {
    CameraView v;
    const Object& o = camera.object();
    // The axes and the view matrix are made from this same unit rotation, so the rays of
    // ScreenRayDirection agree with what the projection puts on screen.
    const Quaternion rotation = o.rotation().Normalized();
    v.viewport = ViewportPixels(camera.rect, screenWidth, screenHeight);
    v.position = o.position();
    v.right = rotation * Vector3::right();
    v.up = rotation * Vector3::up();
    v.forward = rotation * Vector3::forward();
    v.view = Matrix4x4::View(v.position, rotation);
    // An empty viewport falls back to an aspect of 1, here for no height and in the next step for
    // no width, since Perspective divides by the aspect.
    const float aspect = v.viewport.height > 0 ? float(v.viewport.width) / float(v.viewport.height) : 1.0f;
    v.projection =
        Matrix4x4::Perspective(camera.fieldOfView, aspect > 0 ? aspect : 1.0f, camera.nearClip, camera.farClip);
    // Points are column vectors, so the right-hand factor acts first: world to view, then view to
    // clip.
    v.viewProjection = v.projection * v.view;
    v.background = camera.backgroundColor;
    v.clearWholeScreenFirst = camera.clearWholeScreenFirst;
    return v;
}

// The result is deliberately not of unit length: its part along forward is exactly 1, so
// multiplying it by t reaches view depth t. Normalize it before using it as a plain direction.
Vector3 ScreenRayDirection(const CameraView& v, Vector2 pixel) {
    const float w = float(std::max(1, v.viewport.width)), h = float(std::max(1, v.viewport.height));
    // Maps the viewport to -1..1. With x = 640 and a width of 640, pixel 960 gives 320 / 640 * 2 -
    // 1 = 0, the middle. The widths above are at least 1, so an empty viewport does not divide by
    // zero.
    const float nx = (pixel.x - float(v.viewport.x)) / w * 2.0f - 1.0f;
    const float ny = (pixel.y - float(v.viewport.y)) / h * 2.0f - 1.0f;
    // The projection's diagonal holds 1 / tan(fov / 2), divided by the aspect for x.
    const float sx = 1.0f / v.projection(0, 0), sy = 1.0f / v.projection(1, 1);
    return v.forward + v.right * (nx * sx) + v.up * (ny * sy);
}

// Leaves out untouched when it returns false: for an empty viewport, a ray that runs almost
// parallel to the plane, or a plane at or behind the camera. From z = -10 with dir.z = 1, the
// plane z = 0 is hit at t = 10.
bool ScreenPointOnPlaneZ(const CameraView& v, Vector2 pixel, float z, Vector3& out) {
    if (v.viewport.width <= 0 || v.viewport.height <= 0) return false;
    const Vector3 dir = ScreenRayDirection(v, pixel);
    if (std::fabs(dir.z) < 1e-6f) return false;
    const float t = (z - v.position.z) / dir.z;
    if (t <= 0) return false;
    out = v.position + dir * t;
    return true;
}

// Inverse of the ray functions for points in front of the camera. MultiplyPoint divides by the
// view depth, which is negative behind the camera and mirrors the result, so callers must know the
// point lies ahead.
Vector2 WorldToScreenPixel(const CameraView& v, Vector3 world) {
    const Vector3 ndc = v.viewProjection.MultiplyPoint(world);
    return {float(v.viewport.x) + (ndc.x + 1) * 0.5f * float(v.viewport.width),
            float(v.viewport.y) + (ndc.y + 1) * 0.5f * float(v.viewport.height)};
}

// ---- the frame --------------------------------------------------------------------------------

void SceneView::Build(Engine& engine, int screenWidth, int screenHeight) {
    // Set before anything else, because the slot searches below judge by this number whether a
    // slot is fresh.
    frame_ = engine.frameCount();
    passes_.clear();
    meshes_.clear();
    effects_.clear();
    // Trails and bursts advance once per frame, ahead of the camera loop, so all cameras see the
    // same state.
    UpdateTrails(engine);
    UpdateBursts(engine);
    for (const Camera* camera : Camera::EnabledCameras()) {
        // The list of cameras is not tied to the engine passed in, so those of another engine are
        // skipped.
        if (&camera->engine() != &engine || !camera->object().activeInHierarchy()) continue;
        CameraPass pass;
        pass.view = MakeCameraView(*camera, screenWidth, screenHeight);
        // Each pass owns a run of the shared array: if the first camera added 12 meshes, the
        // second starts at 12. Nothing else may append to meshes_ until the count is taken.
        pass.firstMesh = uint32_t(meshes_.size());
        BuildMeshes(pass.view, engine);
        pass.meshCount = uint32_t(meshes_.size()) - pass.firstMesh;
        pass.firstEffect = uint32_t(effects_.size());
        BuildEffects(pass.view, engine);
        pass.effectCount = uint32_t(effects_.size()) - pass.firstEffect;
        passes_.push_back(pass);
    }
    // The UI does not depend on a camera, so it is built once and also when no camera is active.
    BuildUi(engine);
}

void SceneView::BuildMeshes(const CameraView& view, Engine& engine) {
    // Starts at this camera's first draw, not at 0, since earlier cameras' draws are already in
    // the array.
    size_t transparentFrom = meshes_.size();
    // Two sweeps keep the opaque draws ahead of the transparent ones without a second buffer.
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (const MeshRenderer* r : MeshRenderer::EnabledRenderers()) {
            if (&r->engine() != &engine) continue;
            const SurfaceLook look = LookOf(engine, r->material.shader);
            // Bursts have no mesh of their own here; BuildEffects turns them into billboards.
            if (IsBurst(look)) continue;
            // Ribbons and soft discs are glows: they always blend.
            const bool transparent =
                r->material.transparent || look == SurfaceLook::Ribbon || look == SurfaceLook::SoftDisc;
            // Sweep 0 takes the opaque renderers and sweep 1 the transparent ones, so each
            // renderer is added in exactly one of them.
            if (transparent != (sweep == 1)) continue;
            const Object& o = r->object();
            MeshDraw d;
            d.mesh = r->mesh;
            d.look = look;
            d.transparent = transparent;
            d.position = o.position();
            d.scale = o.lossyScale();
            d.model = Matrix4x4::TRS(d.position, o.rotation(), d.scale);
            d.color = r->material.color();
            d.fresnel = r->material.GetColor(FRESNEL_COLOR);
            // Measured from the object's origin, not its nearest face, so large transparent
            // surfaces are sorted by their centre.
            d.distance = Vector3::Distance(d.position, view.position);
            d.renderer = r;
            meshes_.push_back(d);
        }
        if (sweep == 0) transparentFrom = meshes_.size();
    }
    // Farthest first; equal distances keep the order the renderers were enabled in. Insertion
    // sort: a few dozen draws, and std::stable_sort takes a heap buffer.
    for (size_t i = transparentFrom + 1; i < meshes_.size(); ++i) {
        const MeshDraw d = meshes_[i];
        size_t j = i;
        // The lower bound keeps a draw from sliding into the opaque ones, and the strict
        // comparison keeps ties in order. Distances 3, 9, 5 become 9, 3, 5 and then 9, 5, 3.
        while (j > transparentFrom && meshes_[j - 1].distance < d.distance) {
            meshes_[j] = meshes_[j - 1];
            --j;
        }
        meshes_[j] = d;
    }
}

// ---- trails -----------------------------------------------------------------------------------

SceneView::TrailState* SceneView::FindTrail(const Engine& engine, ObjectHandle owner) {
    for (TrailState& s : trails_) {
        // Accepts a slot touched in this frame or the one before: in frame 100, 99 passes and 98
        // does not. A trail that was hidden for a frame thus starts afresh instead of drawing a
        // ribbon across the gap.
        if (s.engine == &engine && s.owner == owner && s.lastFrame + 1 >= frame_) return &s;
    }
    return nullptr;
}

// Points are stored newest first, so the ones that have outlived the trail's time are dropped from
// the end. Their time stamps are game time, and BuildEffects must read the same clock to age them.
void SceneView::UpdateTrails(Engine& engine) {
    const double now = engine.timeAsDouble();
    for (const TrailRenderer* t : TrailRenderer::EnabledTrails()) {
        if (&t->engine() != &engine) continue;
        const ObjectHandle owner = t->object().handle();
        TrailState* s = FindTrail(engine, owner);
        if (!s || s->trail != t) {
            // A slot not seen in the last frame belongs to an object that is gone or hidden.
            for (TrailState& candidate : trails_) {
                // Free means never used, not touched last frame, or held by another engine. A slot
                // touched last frame counts as taken even if its trail comes later in this loop,
                // so one trail can't steal another's history.
                if (!candidate.engine || candidate.lastFrame + 1 < frame_ || candidate.engine != &engine) {
                    s = &candidate;
                    break;
                }
            }
            if (!s) continue;  // more trails than slots: the extra ones are not drawn
            s->engine = &engine;
            s->owner = owner;
            s->trail = t;
            s->count = 0;
        }
        // Marks the slot as live; BuildEffects and TrailPointCount only accept slots stamped with
        // the current frame.
        s->lastFrame = frame_;
        while (s->count > 0 && now - s->points[size_t(s->count - 1)].time > double(t->time)) --s->count;
        const Vector3 position = t->object().position();
        // A point is added only after enough movement, so an object standing still adds none and
        // its ribbon runs out as the old points expire.
        if (s->count == 0 || Vector3::Distance(s->points[0].position, position) >= TRAIL_MIN_DISTANCE) {
            // One place is kept free for the new point, so a full trail loses its oldest point and
            // the shift stays inside the array.
            const int keep = std::min(s->count, TRAIL_POINTS - 1);
            // The two ranges overlap by all but one element, which memmove allows and memcpy does
            // not.
            std::memmove(&s->points[1], &s->points[0], sizeof(TrailPoint) * size_t(keep));
            s->points[0] = {position, now};
            s->count = keep + 1;
        }
    }
}

// Reads the state left by the last Build: 0 for a trail that Build gave no slot. The moving head
// is not counted.
int SceneView::TrailPointCount(const TrailRenderer& trail) const {
    for (const TrailState& s : trails_) {
        if (s.trail == &trail && s.engine == &trail.engine() && s.lastFrame == frame_) return s.count;
    }
    return 0;
}

// Builds a strip that faces the camera: every point gets a left and a right corner, and
// neighbouring pairs are joined by two triangles.
void SceneView::EmitRibbon(const CameraView& view, const TrailState& state, const TrailRenderer& trail, Vector3 head,
                           double now) {
    // The head follows the object every frame; the kept points lie behind it.
    std::array<TrailPoint, TRAIL_POINTS + 1> points;
    int n = 0;
    points[size_t(n++)] = {head, now};
    for (int i = 0; i < state.count; ++i) {
        const TrailPoint& p = state.points[size_t(i)];
        // Points that nearly coincide would give no direction to build a side from. This is
        // common: in a frame where UpdateTrails stored the object's position, the first kept point
        // equals the head.
        if (Vector3::Distance(p.position, points[size_t(n - 1)].position) < 1e-4f) continue;
        points[size_t(n++)] = p;
    }
    // One point makes no section, and a time of 0 would be divided by in the corner step.
    if (n < 2 || trail.time <= 0.0f) return;

    struct Corner {
        Vector3 left, right;
        Color color;
        float u;
    };
    auto corner = [&](int i) {
        // Age as a share of the trail's life, 0 at the head. With the default settings a point 0.1
        // s old has f = 0.4, a width of 0.18 and an alpha of 0.6 * 0.6 = 0.36.
        const float f = Mathf::Clamp01(float((now - points[size_t(i)].time) / double(trail.time)));
        // Runs from the older neighbour to the newer one, which smooths the bends; at either end
        // the point stands in for its missing neighbour.
        const Vector3 dir =
            points[size_t(std::max(i - 1, 0))].position - points[size_t(std::min(i + 1, n - 1))].position;
        // Perpendicular to both the ribbon and the line to the eye, which turns the flat side to
        // the camera.
        Vector3 side = Vector3::Cross(dir, view.position - points[size_t(i)].position).Normalized();
        // Happens when the ribbon points straight at the eye; without a substitute the strip would
        // collapse to no width.
        if (side == Vector3::zero()) side = view.right;
        const float half = Mathf::Lerp(trail.startWidth, trail.endWidth, f) * 0.5f;
        Color c = Color::Lerp(trail.startColor, trail.endColor, f);
        c.a *= 1.0f - f;  // the ribbon fades to nothing at its tail whatever its end colour
        return Corner{points[size_t(i)].position - side * half, points[size_t(i)].position + side * half, c, f};
    };
    auto vertex = [&](Vector3 p, float u, float v, Color c) {
        // u is the age share along the ribbon and v runs from -1 to 1 across it. The shape travels
        // in each vertex, so ribbons and billboards can share one array.
        effects_.push_back({p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a, float(EffectShape::Ribbon)});
    };
    Corner a = corner(0);
    for (int i = 1; i < n; ++i) {
        const Corner b = corner(i);
        vertex(a.left, a.u, -1, a.color);
        vertex(a.right, a.u, 1, a.color);
        vertex(b.right, b.u, 1, b.color);
        vertex(a.left, a.u, -1, a.color);
        vertex(b.right, b.u, 1, b.color);
        vertex(b.left, b.u, -1, b.color);
        // The next section starts from the very same corners, so there is no crack between
        // sections.
        a = b;
    }
}

// ---- bursts -----------------------------------------------------------------------------------

SceneView::BurstState* SceneView::FindBurst(const Engine& engine, ObjectHandle owner) {
    // Unlike FindTrail this returns stale slots too, because UpdateBursts must see the old
    // lastFrame to notice that a burst was hidden and is shown again.
    for (BurstState& b : bursts_) {
        if (b.used && b.engine == &engine && b.owner == owner) return &b;
    }
    return nullptr;
}

// Gives each burst renderer a slot holding where and when it began. Start times are in real time,
// unlike the trails' game time, and EmitBurst must be handed the same clock.
void SceneView::UpdateBursts(Engine& engine) {
    const double now = engine.realTime();
    for (const MeshRenderer* r : MeshRenderer::EnabledRenderers()) {
        if (&r->engine() != &engine || !IsBurst(LookOf(engine, r->material.shader))) continue;
        const ObjectHandle owner = r->object().handle();
        const Vector3 position = r->object().position();
        BurstState* b = FindBurst(engine, owner);
        bool restart = false;
        if (!b) {
            for (BurstState& candidate : bursts_) {
                if (!candidate.used || candidate.lastFrame + 1 < frame_ || candidate.engine != &engine) {
                    b = &candidate;
                    break;
                }
            }
            // With every slot in use the burst is not drawn; it is tried again next frame and
            // starts when it gets a slot.
            if (!b) continue;
            restart = true;
        } else {
            // Hidden in the last frame and shown again, or moved to a new hit while on show.
            restart = b->lastFrame + 1 < frame_ || (b->origin - position).SqrMagnitude() > 1e-8f;
        }
        // A move counts above 1e-8 squared, or 0.0001 units. The new start time also enters the
        // seed in EmitBurst, so a restart can scatter its particles differently.
        if (restart) {
            b->used = true;
            b->engine = &engine;
            b->owner = owner;
            b->origin = position;
            b->start = now;
        }
        // Stamped on every frame on show, restarted or not; a missed stamp is what makes the next
        // showing a restart.
        b->lastFrame = frame_;
    }
}

// Spans the square with the camera's own right and up, so it faces the view whatever the object's
// rotation. halfSize is half a side, and the corner coordinates run from -1 to 1 for the shape to
// be worked out from.
void SceneView::EmitBillboard(const CameraView& view, Vector3 center, float halfSize, Color color, EffectShape shape) {
    const Vector3 r = view.right * halfSize, u = view.up * halfSize;
    const float k = float(shape);
    auto vertex = [&](Vector3 p, float pu, float pv) {
        effects_.push_back({p.x, p.y, p.z, pu, pv, color.r, color.g, color.b, color.a, k});
    };
    vertex(center - r - u, -1, -1);
    vertex(center + r - u, 1, -1);
    vertex(center + r + u, 1, 1);
    vertex(center - r - u, -1, -1);
    vertex(center + r + u, 1, 1);
    vertex(center - r + u, -1, 1);
}

void SceneView::EmitBurst(const CameraView& view, const BurstState& burst, SurfaceLook look, Color tint, double now) {
    const double life = look == SurfaceLook::Spark ? BurstTiming::SPARK_SECONDS : BurstTiming::RIPPLE_SECONDS;
    const double age = now - burst.start;
    // A finished burst draws nothing even while its renderer stays enabled.
    if (age < 0 || age >= life) return;
    const float t = float(age);
    const float f = float(age / life);
    const float fade = 1.0f - f;
    // Depends only on the owner and the start time, which stay fixed while the burst runs, so each
    // camera and each frame finds the same particles.
    uint32_t seed = Hash(burst.owner.index * 2654435761U ^ uint32_t(burst.start * 1000.0));
    if (look == SurfaceLook::Spark) {
        // The central flash shrinks from a half size of 0.5 at birth to 0.05; at half its life it
        // is 0.45 * 0.25 + 0.05 = 0.1625.
        EmitBillboard(view, burst.origin, 0.45f * fade * fade + 0.05f, Color(1, 1, 1, fade * fade), EffectShape::Dot);
        for (uint32_t k = 0; k < 22; ++k) {
            seed = Hash(seed + k);
            const float speed = 2.5f + 4.5f * Unit(seed);
            // Distance covered at a speed that decays as exp(-5t): quick at first, then levelling
            // off at speed / 5. The fastest particle, at 7, never gets beyond 1.4 units. Using the
            // formula instead of stepping means no particle state has to be kept.
            const float travel = speed * (1.0f - std::exp(-5.0f * t)) / 5.0f;
            const Vector3 p = burst.origin + SphereDirection(seed) * travel;
            // The factor 1.5 brings the colour to the full tint at two thirds of the life, while
            // alpha falls as fade to the power 1.5.
            const Color c = Color::Lerp(Color(1, 1, 0.9f, 1), tint, f * 1.5f).WithAlpha(fade * std::sqrt(fade));
            EmitBillboard(view, p, 0.02f + 0.06f * fade, c, EffectShape::Dot);
        }
    } else {
        // Grows fast and then slows: at half the life grow is 0.75 and the ring's half size 0.12 +
        // 0.675 = 0.795, on its way to 1.02.
        const float grow = 1.0f - fade * fade;
        EmitBillboard(view, burst.origin, 0.12f + 0.9f * grow, tint.WithAlpha(0.9f * fade), EffectShape::Ring);
        for (uint32_t k = 0; k < 10; ++k) {
            seed = Hash(seed + k);
            const float speed = 1.5f + 2.0f * Unit(seed);
            // The same decay as for sparks but gentler, levelling off at speed / 4, at most 0.875
            // units.
            const float travel = speed * (1.0f - std::exp(-4.0f * t)) / 4.0f;
            const Vector3 p = burst.origin + SphereDirection(seed) * travel;
            EmitBillboard(view, p, 0.02f + 0.04f * fade, tint.WithAlpha(fade), EffectShape::Dot);
        }
    }
}

void SceneView::EmitParticles(const CameraView& view, const ParticleSystem& ps) {
    // Both values are divided by below.
    if (ps.maxParticles <= 0 || ps.lifetime <= 0) return;
    const Vector3 origin = ps.object().position();
    const double life = double(ps.lifetime);
    // Births are spread evenly over one lifetime: 60 motes over 4 seconds gives one about every
    // 0.067 s.
    const double spacing = life / double(ps.maxParticles);
    for (int k = 0; k < ps.maxParticles; ++k) {
        // Mote k is first born at k x spacing and again every lifetime after.
        const double since = ps.time - double(k) * spacing;
        // Later motes are born later still, so the loop can stop at the first unborn one.
        if (since < 0) break;
        // Counts the mote's rebirths. It goes into the seed, so each life gets its own place: with
        // a lifetime of 4, a since of 9 is cycle 2 at age 1.
        const uint32_t cycle = uint32_t(since / life);
        const float age = float(since - double(cycle) * life);
        uint32_t seed = Hash(uint32_t(k) * 0x9e3779b9U ^ Hash(cycle + 0x51ed27U));
        Vector3 at((Unit(seed) - 0.5f) * ps.boxSize.x, (Unit(Hash(seed + 1)) - 0.5f) * ps.boxSize.y,
                   (Unit(Hash(seed + 2)) - 0.5f) * ps.boxSize.z);
        // Pushes the mote onto one of the x or y faces; its other coordinates, z among them, stay
        // random.
        if (ps.onSideFaces) {
            switch (Hash(seed + 3) % 4) {
                case 0: at.x = -ps.boxSize.x * 0.5f; break;
                case 1: at.x = ps.boxSize.x * 0.5f; break;
                case 2: at.y = -ps.boxSize.y * 0.5f; break;
                default: at.y = ps.boxSize.y * 0.5f; break;
            }
        }
        const float f = age / ps.lifetime;
        // Fades in and out, so a mote is never born or gone at full strength.
        const float fade = std::min(1.0f, std::min(f, 1.0f - f) * 5.0f);
        // The box bounds only the birthplace. Drift is added afterwards, so a mote may leave the
        // box: 1 unit per second for 4 seconds carries it 4 units.
        EmitBillboard(view, origin + at + ps.velocity * age, ps.size, ps.color.WithAlpha(ps.color.a * fade),
                      EffectShape::Dot);
    }
}

void SceneView::BuildEffects(const CameraView& view, Engine& engine) {
    // The clock UpdateTrails stamped the points with.
    const double gameNow = engine.timeAsDouble();
    for (const TrailRenderer* t : TrailRenderer::EnabledTrails()) {
        if (&t->engine() != &engine) continue;
        for (const TrailState& s : trails_) {
            if (s.trail == t && s.engine == &engine && s.lastFrame == frame_) {
                EmitRibbon(view, s, *t, t->object().position(), gameNow);
                break;
            }
        }
    }
    for (const ParticleSystem* ps : ParticleSystem::EnabledSystems()) {
        if (&ps->engine() == &engine) EmitParticles(view, *ps);
    }
    const double realNow = engine.realTime();
    for (const MeshRenderer* r : MeshRenderer::EnabledRenderers()) {
        if (&r->engine() != &engine) continue;
        const SurfaceLook look = LookOf(engine, r->material.shader);
        if (!IsBurst(look)) continue;
        const BurstState* b = FindBurst(engine, r->object().handle());
        // Skips a burst that got no slot this frame, or whose slot is left over from an earlier
        // showing.
        if (!b || b->lastFrame != frame_) continue;
        // HasProperty is asked first because an unset colour reads as white, which could not be
        // told from a chosen white. Without a colour, sparks turn amber and ripples light blue.
        const Color tint =
            r->material.HasProperty(Material::MAIN_COLOR)
                ? r->material.color()
                : (look == SurfaceLook::Spark ? Color(1.0f, 0.78f, 0.3f, 1) : Color(0.45f, 0.85f, 1.0f, 1));
        EmitBurst(view, *b, look, tint, realNow);
    }
}

// ---- the UI -----------------------------------------------------------------------------------

void SceneView::BuildUi(Engine& engine) {
    ui_.clear();
    upcoming_.clear();
    // Insertion sort, as the event system does: a handful of canvases, and stable_sort may allocate.
    canvases_.clear();
    for (Canvas* c : Canvas::EnabledCanvases()) {
        // Takes root canvases and nested ones with their own sorting order. Other nested canvases
        // are drawn by the walk of the canvas above them, so taking them here would draw them
        // twice.
        if (&c->engine() != &engine || !(c->isRootCanvas() || c->overrideSorting)) continue;
        if (!c->object().activeInHierarchy()) continue;
        const int order = c->effectiveSortingOrder();
        auto at = canvases_.begin();
        while (at != canvases_.end() && (*at)->effectiveSortingOrder() <= order) ++at;
        canvases_.insert(at, c);  // after equals: the one enabled later draws on top
    }
    for (Canvas* canvas : canvases_) {
        Object& root = canvas->object();
        const RectFrame frame = canvas->isRootCanvas() ? canvas->RootFrame() : RectFrame::Of(root);
        // The walk starts at the canvas itself, so the fading of groups above a nested canvas has
        // to be handed in.
        WalkUi(root, frame, GroupAlphaAbove(root), true, *canvas);
    }
}

// Adds an object's own graphics before its children's, so children draw on top. alpha is a copy,
// so a group fades its own branch and not its siblings.
void SceneView::WalkUi(Object& object, const RectFrame& parentFrame, float alpha, bool isRoot, Canvas& canvas) {
    const RectTransform* rt = nullptr;
    // Canvas, rect and groups are all read before anything is drawn, so the order of components on
    // the object does not matter.
    for (const auto& c : object.components()) {
        Component* component = c.get();
        if (auto* nested = FastCast<Canvas>(component); nested && !isRoot) {
            // A switched-off canvas hides its branch; one with its own order draws on its own.
            if (!nested->enabled() || nested->overrideSorting) return;
        } else if (auto* r = FastCast<const RectTransform>(component)) {
            rt = r;
        } else if (auto* group = FastCast<const CanvasGroup>(component); group && group->enabled()) {
            alpha = group->ignoreParentGroups ? group->alpha : alpha * group->alpha;
        }
    }
    // A walk's root is handed its own frame already; applying its RectTransform again would place
    // it twice. An object without one uses its parent's frame.
    const RectFrame frame = isRoot || !rt ? parentFrame : parentFrame.Child(*rt, object.localScale);
    for (const auto& c : object.components()) {
        if (auto* image = FastCast<const Image>(c.get())) {
            if (!image->enabled() || image->color.a * alpha <= 0.0f) {
                // Images that are switched off or fully faded are listed in upcoming_ if they have
                // a sprite, and stay out of ui_.
                if (image->sprite) upcoming_.push_back(image);
                continue;
            }
            AddImage(*image, frame, alpha);
        } else if (auto* text = FastCast<const Text>(c.get())) {
            if (!text->enabled() || text->text.empty() || text->color.a * alpha <= 0.0f) continue;
            UiItem item;
            item.kind = UiItem::Kind::Text;
            item.rect = frame.ScreenRect();
            item.color = text->color;
            // Text keeps the group alpha apart from its colour, whereas AddImage multiplies the
            // two together.
            item.alpha = alpha;
            item.text = text;
            // Taken without its sign, so a mirrored frame still gives a positive text scale.
            item.pixelsPerUnit = std::fabs(frame.scale.y);
            ui_.push_back(item);
        }
    }
    // By index: the list may not change while we walk, but a copy would allocate.
    for (size_t i = 0; i < object.children().size(); ++i) {
        Object* child = object.engine().Get(object.children()[i]);
        // Inactive children end the walk here, so images below them reach neither ui_ nor
        // upcoming_.
        if (child && child->activeSelf()) WalkUi(*child, frame, alpha, false, canvas);
    }
}

void SceneView::AddImage(const Image& image, const RectFrame& frame, float alpha) {
    UiItem item;
    item.kind = UiItem::Kind::Image;
    item.image = &image;
    item.color = image.color;
    item.color.a *= alpha;
    Rect r = frame.ScreenRect();
    const Sprite& sprite = image.sprite;
    // Shrinks the rect to the sprite's shape and centres it. A square sprite in a 200 x 100 rect
    // becomes 100 wide and moves right by 50. The size checks keep the divisions from meeting a
    // zero.
    if (image.preserveAspect && sprite && sprite.width() > 0 && sprite.height() > 0 && r.height > 0) {
        const float aspect = float(sprite.width()) / float(sprite.height());
        if (r.width / r.height > aspect) {
            const float w = r.height * aspect;
            r.x += (r.width - w) * 0.5f;
            r.width = w;
        } else {
            const float h = r.width / aspect;
            r.y += (r.height - h) * 0.5f;
            r.height = h;
        }
    }
    // Comes after the aspect fit, so the fill is a share of the fitted picture and not of the
    // whole rect.
    if (image.type == Image::Type::Filled) {
        const float amount = image.fillAmount();
        if (amount <= 0.0f) return;
        // The rect and the texture range are cut by the same share, so the picture is uncovered
        // rather than squeezed. At 0.25 from the right, x moves by 0.75 of the width, u0 is 0.75
        // and the width drops to a quarter.
        if (image.fillMethod == Image::FillMethod::Horizontal) {
            if (image.fillOrigin == 1) {  // from the right
                r.x += r.width * (1.0f - amount);
                item.u0 = 1.0f - amount;
            } else {
                item.u1 = amount;
            }
            // Must follow the shift of x above, which needs the full width.
            r.width *= amount;
        } else if (image.fillMethod == Image::FillMethod::Vertical) {
            // Screen y grows upwards but v runs down from the picture's top. Filling 0.25 from the
            // top therefore raises y by 0.75 of the height while keeping v up to 0.25.
            if (image.fillOrigin == 1) {  // from the top
                r.y += r.height * (1.0f - amount);
                item.v1 = amount;
            } else {
                item.v0 = 1.0f - amount;
            }
            r.height *= amount;
        }
        // Radial fills draw whole: no screen of the game uses them yet.
    }
    item.rect = r;
    ui_.push_back(item);
}

}  // namespace swerve
