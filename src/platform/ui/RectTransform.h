// RectTransform: where a UI element sits inside its parent's rectangle.
//
// Units and axes: canvas units (reference pixels), x right, y up, origin of a rectangle at its
// lower-left corner. Screen points are pixels with the origin at the bottom-left of the screen.
//
// Layout, as common UI toolkits do it:
//   - anchorMin and anchorMax are fractions (0..1) of the parent's rectangle. Equal anchors pin the
//     element to one point of the parent; different ones stretch it with the parent.
//   - the element's size is (anchorMax - anchorMin) * parent size + sizeDelta;
//   - pivot is the fraction of the element's own rectangle that anchoredPosition places: the
//     pivot lands at anchoredPosition from the point between the anchors picked by the pivot.
//   - the object's localScale (x, y) scales the element and everything under it about its pivot.
//     Rotation is drawn but not used for hit tests.
// The object's localPosition is not read: UI elements are placed by anchoredPosition alone. Use
// localPosition()/SetLocalPosition() here for "the position inside the parent".
//
// Objects between the canvas and an element that have no RectTransform pass their parent's
// rectangle through unchanged. An element under no canvas is laid out against the screen at
// one pixel per unit.
#pragma once

#include "platform/core/Engine.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"
#include "platform/ui/Rect.h"

namespace swerve {

class Canvas;
class RectTransform;

// A rectangle placed on the screen: the screen point of its pivot, screen pixels per unit of its
// own coordinates, and its own rectangle around the pivot in those units.
struct RectFrame {
    Vector2 origin;
    Vector2 scale = Vector2(1.0f, 1.0f);
    Rect rect;

    Vector2 LocalToScreen(Vector2 local) const { return origin + Vector2::Scale(scale, local); }
    // A zero scale maps every point to the pivot.
    Vector2 ScreenToLocal(Vector2 screen) const {
        const Vector2 d = screen - origin;
        return Vector2(scale.x != 0.0f ? d.x / scale.x : 0.0f, scale.y != 0.0f ? d.y / scale.y : 0.0f);
    }
    Rect ScreenRect() const { return Rect::MinMax(LocalToScreen(rect.min()), LocalToScreen(rect.max())); }

    // The frame of a child element laid out by `rt` inside this one.
    RectFrame Child(const RectTransform& rt, Vector3 localScale) const;
    // The whole screen at one pixel per unit, around its centre.
    static RectFrame Screen();
    // The frame of any object of the UI, computed from the parent chain up to its canvas.
    static RectFrame Of(const Object& object);
};

class RectTransform : public ComponentT<RectTransform> {
public:
    Vector2 anchorMin = Vector2(0.5f, 0.5f);
    Vector2 anchorMax = Vector2(0.5f, 0.5f);
    Vector2 pivot = Vector2(0.5f, 0.5f);
    Vector2 anchoredPosition = Vector2(0.0f, 0.0f);
    Vector2 sizeDelta = Vector2(100.0f, 100.0f);

    // Own rectangle around the pivot, in own units (x = -pivot.x * width, ...).
    Rect rect() const { return frame().rect; }
    Vector2 size() const { return rect().size(); }
    RectFrame frame() const { return RectFrame::Of(object()); }

    // In canvas units from the canvas's lower-left corner, and in screen pixels.
    Rect CanvasRect() const;
    Rect ScreenRect() const { return frame().ScreenRect(); }
    bool ContainsScreenPoint(Vector2 screenPoint) const { return ScreenRect().Contains(screenPoint); }
    // A screen point in own units relative to the pivot.
    Vector2 ScreenToLocalPoint(Vector2 screenPoint) const { return frame().ScreenToLocal(screenPoint); }

    // The pivot's screen point (z = 0): a screen-space canvas's world space is the screen.
    Vector3 position() const;
    void SetPosition(Vector3 screenPoint);
    // The pivot relative to the parent's pivot, in the parent's units (z = 0).
    Vector3 localPosition() const;
    void SetLocalPosition(Vector3 local);

    // Edges relative to the anchors: lower-left and upper-right corners' offsets.
    Vector2 offsetMin() const { return anchoredPosition - Vector2::Scale(sizeDelta, pivot); }
    Vector2 offsetMax() const { return anchoredPosition + Vector2::Scale(sizeDelta, Vector2::one() - pivot); }
    void SetOffsetMin(Vector2 offset);
    void SetOffsetMax(Vector2 offset);
    // Fills the parent, inset by nothing.
    void Stretch();

    // The nearest canvas above or on this object, or null.
    Canvas* canvas() const;

private:
    // The parent's frame this element is laid out in.
    RectFrame ParentFrame() const;
};

}  // namespace swerve
