/*
 * Works out where UI elements land on the screen by walking the parent chain at every query; no
 * result is stored, so a changed field shows in the next read. FrameOf builds the frames from the
 * root down, and RectFrame::Child lays out each element in its parent's frame with the help of
 * Place. The setters go the other way: they turn a wanted position or edge into changes of
 * anchoredPosition and sizeDelta.
 */
#include "platform/ui/RectTransform.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"

namespace swerve {

namespace {

// `underCanvas` tells whether a canvas was met above; only the topmost one sets the scale.
RectFrame FrameOf(const Object& object, bool& underCanvas) {
    underCanvas = false;
    const Object* parent = object.parent();
    const RectFrame parentFrame = parent ? FrameOf(*parent, underCanvas) : RectFrame::Screen();
    // The recursion has already handled the ancestors, so the first canvas found is the topmost.
    // Its root frame replaces what was gathered above it, while a canvas nested below is laid out
    // like any other element.
    if (!underCanvas) {
        if (const Canvas* canvas = object.GetComponent<Canvas>()) {
            underCanvas = true;
            return canvas->RootFrame();
        }
    }
    if (const RectTransform* rt = object.GetComponent<RectTransform>())
        return parentFrame.Child(*rt, object.localScale);
    return parentFrame;
}

// The element's size and its pivot's point in the parent's own coordinates.
void Place(const Rect& parent, const RectTransform& rt, Vector2& size, Vector2& pivotInParent) {
    // For example, a parent spanning x -200 to 200, anchors 0 to 1, pivot 0.5, sizeDelta -20 and
    // anchoredPosition 10 give a width of 400 - 20 = 380 and a pivot at -200 + 200 + 10 = 10.
    const Vector2 anchorLow = parent.min() + Vector2::Scale(rt.anchorMin, parent.size());
    const Vector2 span = Vector2::Scale(rt.anchorMax - rt.anchorMin, parent.size());
    size = span + rt.sizeDelta;
    pivotInParent = anchorLow + Vector2::Scale(span, rt.pivot) + rt.anchoredPosition;
}

}  // namespace

RectFrame RectFrame::Child(const RectTransform& rt, Vector3 localScale) const {
    Vector2 size, pivotInParent;
    Place(rect, rt, size, pivotInParent);
    RectFrame child;
    // The pivot is placed with the parent's scale; the element's own localScale enters only
    // child.scale, so scaling leaves the pivot where it is.
    child.origin = LocalToScreen(pivotInParent);
    child.scale = Vector2::Scale(scale, Vector2(localScale.x, localScale.y));
    child.rect = Rect(-rt.pivot.x * size.x, -rt.pivot.y * size.y, size.x, size.y);
    return child;
}

RectFrame RectFrame::Screen() {
    const swerve::Screen& screen = swerve::Screen::Current();
    const float w = float(screen.width()), h = float(screen.height());
    RectFrame frame;
    // At 1080 x 1920 the origin is (540, 960) and the rectangle runs from (-540, -960) to (540,
    // 960).
    frame.origin = Vector2(w * 0.5f, h * 0.5f);
    frame.rect = Rect(-w * 0.5f, -h * 0.5f, w, h);
    return frame;
}

RectFrame RectFrame::Of(const Object& object) {
    bool underCanvas = false;
    return FrameOf(object, underCanvas);
}

RectFrame RectTransform::ParentFrame() const {
    const Object* parent = object().parent();
    return parent ? RectFrame::Of(*parent) : RectFrame::Screen();
}

Rect RectTransform::CanvasRect() const {
    const Rect screen = ScreenRect();
    const Canvas* c = canvas();
    if (!c) return screen;
    const float scale = c->scaleFactor();
    const Vector2 origin = c->ScreenOrigin();
    // Undoes the canvas's origin and scale: screen x 300 with the origin at 100 and a scale of 2
    // is canvas x 100. Without a canvas the result above stays in pixels.
    return Rect((screen.x - origin.x) / scale, (screen.y - origin.y) / scale, screen.width / scale,
                screen.height / scale);
}

Vector3 RectTransform::position() const {
    const Vector2 p = frame().origin;
    return Vector3(p.x, p.y, 0.0f);
}

void RectTransform::SetPosition(Vector3 screenPoint) {
    const RectFrame parent = ParentFrame();
    const Vector2 local = parent.ScreenToLocal(Vector2(screenPoint.x, screenPoint.y));
    SetLocalPosition(Vector3(local.x, local.y, 0.0f));
}

Vector3 RectTransform::localPosition() const {
    Vector2 size, pivotInParent;
    Place(ParentFrame().rect, *this, size, pivotInParent);
    return Vector3(pivotInParent.x, pivotInParent.y, 0.0f);
}

void RectTransform::SetLocalPosition(Vector3 local) {
    const Vector3 now = localPosition();
    // Moving by the difference leaves the anchors' share out of the sum: from 10 to 25 adds 15
    // whatever the anchors are.
    anchoredPosition += Vector2(local.x - now.x, local.y - now.y);
}

// Moves the lower-left corner and keeps the upper-right one. With pivot 0.5, size 100 and position
// 0, changing the offset from -50 to -30 gives size 80 and position 10, so offsetMax stays 50.
void RectTransform::SetOffsetMin(Vector2 offset) {
    const Vector2 change = offset - offsetMin();
    sizeDelta -= change;
    anchoredPosition += Vector2::Scale(change, Vector2::one() - pivot);
}

// The mirror case: the growth is shared out by the pivot so that offsetMin does not move.
void RectTransform::SetOffsetMax(Vector2 offset) {
    const Vector2 change = offset - offsetMax();
    sizeDelta += change;
    anchoredPosition += Vector2::Scale(change, pivot);
}

void RectTransform::Stretch() {
    // The pivot is kept, since with these values the rectangle matches the parent's for any pivot.
    anchorMin = Vector2(0.0f, 0.0f);
    anchorMax = Vector2(1.0f, 1.0f);
    anchoredPosition = Vector2(0.0f, 0.0f);
    sizeDelta = Vector2(0.0f, 0.0f);
}

Canvas* RectTransform::canvas() const { return object().GetComponentInParent<Canvas>(); }

}  // namespace swerve
