// SceneView: what one frame shows, worked out from the engine's objects without touching a
// graphics API, so that the rules of drawing can be tested headless and any backend draws the
// same thing.
//
// Sections: looks / viewports and cameras / mesh draws / trails and bursts / the UI list /
// SceneView itself.
//
// Order of a frame, as a backend draws it:
//   1. the whole screen cleared black;
//   2. per enabled camera, in the order they were enabled: its viewport cleared to the camera's
//      background colour, opaque meshes, transparent meshes from the farthest to the nearest
//      (by the distance of the object's position from the camera), then trails and bursts;
//   3. the canvases, lowest sorting order first (equal orders: the one enabled later on top),
//      each walked parents before children, earlier siblings before later ones.
// Building allocates nothing once its buffers have grown to the largest frame seen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Color.h"
#include "platform/render/Camera.h"
#include "platform/render/Matrix4x4.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Rect.h"

namespace swerve {

class Image;
class Text;
class Canvas;
struct RectFrame;

// ---- looks ------------------------------------------------------------------------------------

// How the renderer shades a surface. Lit: plain diffuse. RingedGlass: translucent, brighter at
// grazing angles, with rings along z and lines on the box's edges. GlowingEdges: a bright border
// fading inwards. RimLit: a glossy core with a coloured rim. Ribbon: a soft line across its width,
// always blended. Grid: opaque, a grid of lines on its face and lines on its edges. SoftDisc: a
// round spot fading to its rim, always blended. Spark and Ripple are particle bursts, not meshes.
enum class SurfaceLook : uint8_t { Lit, RingedGlass, GlowingEdges, RimLit, Ribbon, Spark, Ripple, Grid, SoftDisc };
// A material names its shader (Material::shader); the game says which look each name takes in
// each engine. Declaring a name again changes its look.
void DeclareLook(Engine& engine, std::string name, SurfaceLook look);
// Lit for a name nobody declared.
SurfaceLook LookOf(const Engine& engine, std::string_view shader);
inline bool IsBurst(SurfaceLook look) { return look == SurfaceLook::Spark || look == SurfaceLook::Ripple; }

// ---- viewports and cameras --------------------------------------------------------------------

// Pixels from the bottom-left of the screen.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
// Each edge of the normalised rectangle rounded to the nearest pixel (halves away from zero),
// clamped to the screen.
PixelRect ViewportPixels(const ViewportRect& r, int screenWidth, int screenHeight);

struct CameraView {
    PixelRect viewport;
    Matrix4x4 view;
    Matrix4x4 projection;
    Matrix4x4 viewProjection;
    Vector3 position;
    Vector3 right, up, forward;
    Color background;
    bool clearWholeScreenFirst = true;
};
// The aspect of the projection is the viewport's in pixels.
CameraView MakeCameraView(const Camera& camera, int screenWidth, int screenHeight);
// The direction through a screen pixel (origin bottom-left), scaled so that one unit of it is one
// unit along the camera's view axis: position + direction × near is the pixel on the near plane.
Vector3 ScreenRayDirection(const CameraView& view, Vector2 pixel);
// Where the ray from the camera through a screen pixel (origin bottom-left) meets the plane of
// world z = `z`; false when it runs parallel to the plane or meets it behind the camera.
bool ScreenPointOnPlaneZ(const CameraView& view, Vector2 pixel, float z, Vector3& out);
// The screen pixel where a world point shows; the inverse of the above for points in front.
Vector2 WorldToScreenPixel(const CameraView& view, Vector3 world);

// ---- mesh draws -------------------------------------------------------------------------------

struct MeshDraw {
    MeshKind mesh = MeshKind::Cube;
    SurfaceLook look = SurfaceLook::Lit;
    bool transparent = false;
    Matrix4x4 model;
    Vector3 position;    // world
    Vector3 scale;       // world (lossy)
    Color color;         // "_Color"
    Color fresnel;       // "_fresnelColor"
    float distance = 0;  // from the camera
    const MeshRenderer* renderer = nullptr;
};

// ---- trails and bursts ------------------------------------------------------------------------

// One corner of a camera-facing strip: trails and particles. (u, v) run -1..1 across the strip or
// the particle; `shape` tells the backend how to shade it (see EffectShape).
struct EffectVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
    float shape;
};
enum class EffectShape : int { Ribbon = 0, Dot = 1, Ring = 2 };

// How long bursts last (seconds of real time, so they play on through the frozen pause after a
// point); the effect objects are shown for longer, and a finished burst leaves nothing behind.
struct BurstTiming {
    static constexpr double SPARK_SECONDS = 0.45;
    static constexpr double RIPPLE_SECONDS = 0.55;
};

// ---- the UI list ------------------------------------------------------------------------------

struct UiItem {
    enum class Kind : uint8_t { Image, Text };
    Kind kind = Kind::Image;
    Rect rect;                             // screen pixels
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // of the sprite, v from the top of the picture
    Color color;                           // the graphic's colour; an image's alpha already times the groups above it
    float alpha = 1;                       // the groups above a text (its colour tags replace the colour, not this)
    const Image* image = nullptr;
    const Text* text = nullptr;
    float pixelsPerUnit = 1;  // screen pixels per canvas unit (text sizes are in canvas units)
};

// ---- SceneView --------------------------------------------------------------------------------

class SceneView {
public:
    static constexpr int MAX_TRAILS = 16;
    static constexpr int TRAIL_POINTS = 64;
    static constexpr int MAX_BURSTS = 64;
    // A trail keeps a point once its object has moved this far from the last kept one.
    static constexpr float TRAIL_MIN_DISTANCE = 0.04f;

    struct CameraPass {
        CameraView view;
        uint32_t firstMesh = 0, meshCount = 0;      // opaque first, then transparent back to front
        uint32_t firstEffect = 0, effectCount = 0;  // vertices; six to a quad
    };

    // Works out the frame of `engine` on a screen of the given size. Call it once per frame;
    // calling it again within the same frame (a redraw) shows the same trails and bursts.
    void Build(Engine& engine, int screenWidth, int screenHeight);

    const std::vector<CameraPass>& passes() const { return passes_; }
    const std::vector<MeshDraw>& meshes() const { return meshes_; }
    const std::vector<EffectVertex>& effects() const { return effects_; }
    const std::vector<UiItem>& ui() const { return ui_; }
    // Sprites of images that are switched off now but may show later (the joystick before the
    // first touch): a backend loads them ahead so showing them never stalls a rally.
    const std::vector<const Image*>& upcomingImages() const { return upcoming_; }

    // Trail points alive now (tests).
    int TrailPointCount(const TrailRenderer& trail) const;

private:
    struct TrailPoint {
        Vector3 position;
        double time;
    };
    struct TrailState {
        const Engine* engine = nullptr;
        ObjectHandle owner;
        const TrailRenderer* trail = nullptr;
        uint64_t lastFrame = 0;
        int count = 0;  // points[0] is the newest kept point
        std::array<TrailPoint, TRAIL_POINTS> points{};
    };
    struct BurstState {
        const Engine* engine = nullptr;
        ObjectHandle owner;
        Vector3 origin;
        double start = 0;
        uint64_t lastFrame = 0;
        bool used = false;
    };

    void UpdateTrails(Engine& engine);
    void UpdateBursts(Engine& engine);
    void BuildMeshes(const CameraView& view, Engine& engine);
    void BuildEffects(const CameraView& view, Engine& engine);
    void EmitRibbon(const CameraView& view, const TrailState& state, const TrailRenderer& trail, Vector3 head,
                    double now);
    void EmitBurst(const CameraView& view, const BurstState& burst, SurfaceLook look, Color tint, double now);
    void EmitBillboard(const CameraView& view, Vector3 center, float halfSize, Color color, EffectShape shape);
    void EmitParticles(const CameraView& view, const ParticleSystem& ps);
    void BuildUi(Engine& engine);
    void WalkUi(Object& object, const RectFrame& parentFrame, float alpha, bool isRoot, Canvas& canvas);
    void AddImage(const Image& image, const RectFrame& frame, float alpha);
    TrailState* FindTrail(const Engine& engine, ObjectHandle owner);
    BurstState* FindBurst(const Engine& engine, ObjectHandle owner);

    std::vector<CameraPass> passes_;
    std::vector<MeshDraw> meshes_;
    std::vector<EffectVertex> effects_;
    std::vector<UiItem> ui_;
    std::vector<const Image*> upcoming_;
    std::vector<Canvas*> canvases_;
    std::array<TrailState, MAX_TRAILS> trails_{};
    std::array<BurstState, MAX_BURSTS> bursts_{};
    uint64_t frame_ = 0;  // the engine's frame count: a redraw within one frame sees the same
};

}  // namespace swerve
