/*
 * Works out the scale, size and screen position of a canvas. A nested canvas passes these
 * questions to the topmost canvas above it, so a whole tree shares one scale. For a root, Area()
 * gives the pixels, scaleFactor() derives the scale and RootFrame() joins both into a centred
 * frame. The enabled canvases are listed per engine, and ReservedTop() scans that list for bands
 * that lower the area of the others.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"

namespace swerve {

namespace {
// The engine's enabled canvases. Self-cleaning: a canvas leaves it when disabled, and every
// component is disabled before its engine goes away.
struct EnabledCanvasList {
    std::vector<Canvas*> canvases;
};
std::vector<Canvas*>& Registry(Engine& engine) { return engine.State<EnabledCanvasList>().canvases; }

Canvas* CanvasAbove(const Object& object) {
    for (Object* o = object.parent(); o; o = o->parent()) {
        if (Canvas* c = o->GetComponent<Canvas>()) return c;
    }
    return nullptr;
}
}  // namespace

// The screen's width and the height below the reserved strip, for a root canvas: a canvas that
// reserves a band itself lays out on the whole screen.
Vector2 Canvas::Area() const {
    const Screen& screen = Screen::Current();
    // The zero for a canvas with its own band also prevents endless recursion, as ReservedTop()
    // asks such canvases for their RootFrame(), which calls Area() again.
    const float strip = reserveTop > 0.0f ? 0.0f : ReservedTop(engine());
    return Vector2(float(screen.width()), std::max(1.0f, float(screen.height()) - strip));
}

float Canvas::ReservedTop(Engine& engine) {
    const float height = float(Screen::Current().height());
    float strip = 0.0f;
    for (const Canvas* c : Registry(engine)) {
        if (c->reserveTop <= 0.0f || !c->isRootCanvas()) continue;
        const RectFrame frame = c->RootFrame();
        // The band is in canvas units, hence the scale. With y growing upwards, a frame top at
        // 1080, a band of 50 and a scale of 1.5 put its bottom at 1005, a strip of 75 on a screen
        // 1080 high.
        const float bandBottom = frame.LocalToScreen(frame.rect.max()).y - c->reserveTop * c->scaleFactor();
        strip = std::max(strip, height - bandBottom);
    }
    return std::clamp(std::round(strip), 0.0f, height - 1.0f);
}

float Canvas::scaleFactor() const {
    if (Canvas* above = CanvasAbove(object())) return above->rootCanvas().scaleFactor();
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
    const Vector2 area = Area();
    if (scaleMode == ScaleMode::FitReference) {
        // The smaller ratio keeps the whole reference rectangle within the area.
        return std::min(area.x / referenceResolution.x, area.y / referenceResolution.y);
    }
    const float logWidth = std::log2(area.x / referenceResolution.x);
    const float logHeight = std::log2(area.y / referenceResolution.y);
    const float match = Mathf::Clamp01(matchWidthOrHeight);
    // Blending logarithms makes doubling and halving cancel out. An area of 1600x600 over a
    // reference of 800x600 gives logs 1 and 0: match 0 yields scale 2, match 1 yields 1, and 0.5
    // about 1.41.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

Vector2 Canvas::size() const {
    if (Canvas* above = CanvasAbove(object())) return above->rootCanvas().size();
    return RootFrame().rect.size();
}

Vector2 Canvas::ScreenOrigin() const {
    if (Canvas* above = CanvasAbove(object())) return above->rootCanvas().ScreenOrigin();
    const RectFrame frame = RootFrame();
    return frame.LocalToScreen(frame.rect.min());
}

Vector2 Canvas::ScreenToCanvasPoint(Vector2 screenPoint) const {
    return (screenPoint - ScreenOrigin()) / scaleFactor();
}

bool Canvas::isRootCanvas() const { return CanvasAbove(object()) == nullptr; }

Canvas& Canvas::rootCanvas() {
    Canvas* root = this;
    for (Canvas* c = CanvasAbove(object()); c; c = CanvasAbove(c->object())) root = c;
    return *root;
}

int Canvas::effectiveSortingOrder() const {
    Canvas* above = CanvasAbove(object());
    // A nested canvas without its own sorting takes the order of the nearest one above that
    // overrides it, or else the root's.
    if (!above || overrideSorting) return sortingOrder;
    return above->effectiveSortingOrder();
}

RectFrame Canvas::RootFrame() const {
    const Vector2 area = Area();
    const float w = area.x, h = area.y;
    const float scale = scaleFactor();
    RectFrame frame;
    frame.origin = Vector2(w * 0.5f, h * 0.5f);
    frame.scale = Vector2(scale, scale);
    const bool fitted =
        scaleMode == ScaleMode::FitReference && referenceResolution.x > 0.0f && referenceResolution.y > 0.0f;
    // A fitted canvas keeps exactly its reference size and may leave bars around it; otherwise the
    // units fill the area, so 1600x600 at scale 2 becomes 800x300.
    const Vector2 units = fitted ? referenceResolution : Vector2(w / scale, h / scale);
    frame.rect = Rect(-units.x * 0.5f, -units.y * 0.5f, units.x, units.y);
    return frame;
}

const std::vector<Canvas*>& Canvas::EnabledCanvases() {
    static const std::vector<Canvas*> none;
    // This is the live list, not a copy: enabling or disabling a canvas while looping over it
    // invalidates the iterators.
    return Engine::HasCurrent() ? Registry(Engine::Current()) : none;
}

void Canvas::OnEnable() {
    auto& all = Registry(engine());
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void Canvas::OnDisable() { std::erase(Registry(engine()), this); }

}  // namespace swerve
