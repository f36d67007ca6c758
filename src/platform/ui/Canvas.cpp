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

float Canvas::scaleFactor() const {
    if (Canvas* above = CanvasAbove(object())) return above->rootCanvas().scaleFactor();
    const Screen& screen = Screen::Current();
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
    if (scaleMode == ScaleMode::FitReference) {
        return std::min(float(screen.width()) / referenceResolution.x, float(screen.height()) / referenceResolution.y);
    }
    const float logWidth = std::log2(float(screen.width()) / referenceResolution.x);
    const float logHeight = std::log2(float(screen.height()) / referenceResolution.y);
    const float match = Mathf::Clamp01(matchWidthOrHeight);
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

Vector2 Canvas::ScreenToCanvasPoint(Vector2 screenPoint) const { return (screenPoint - ScreenOrigin()) / scaleFactor(); }

bool Canvas::isRootCanvas() const { return CanvasAbove(object()) == nullptr; }

Canvas& Canvas::rootCanvas() {
    Canvas* root = this;
    for (Canvas* c = CanvasAbove(object()); c; c = CanvasAbove(c->object())) root = c;
    return *root;
}

int Canvas::effectiveSortingOrder() const {
    Canvas* above = CanvasAbove(object());
    if (!above || overrideSorting) return sortingOrder;
    return above->effectiveSortingOrder();
}

RectFrame Canvas::RootFrame() const {
    const Screen& screen = Screen::Current();
    const float w = float(screen.width()), h = float(screen.height());
    const float scale = scaleFactor();
    RectFrame frame;
    frame.origin = Vector2(w * 0.5f, h * 0.5f);
    frame.scale = Vector2(scale, scale);
    const bool fitted = scaleMode == ScaleMode::FitReference && referenceResolution.x > 0.0f && referenceResolution.y > 0.0f;
    const Vector2 units = fitted ? referenceResolution : Vector2(w / scale, h / scale);
    frame.rect = Rect(-units.x * 0.5f, -units.y * 0.5f, units.x, units.y);
    return frame;
}

const std::vector<Canvas*>& Canvas::EnabledCanvases() {
    static const std::vector<Canvas*> none;
    return Engine::HasCurrent() ? Registry(Engine::Current()) : none;
}

void Canvas::OnEnable() {
    auto& all = Registry(engine());
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void Canvas::OnDisable() { std::erase(Registry(engine()), this); }

}  // namespace swerve
