// Graphic: a UI element that draws something (an image or a text) and so can be hit by the
// pointer. Derive with ComponentT<Derived, Graphic>.
#pragma once

#include "platform/core/Engine.h"
#include "platform/math/Color.h"
#include "platform/math/Vector2.h"

namespace swerve {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    Color color = Color::white();
    // Off: the pointer passes through to whatever lies below.
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;

    // Whether a screen point lands on this element: inside its rectangle and accepted by every
    // hit filter on its object and the objects above. Does not look at raycastTarget or at what
    // covers it.
    bool Raycast(Vector2 screenPoint) const;
    // Every active, enabled hit filter on the object and the objects above accepts the point.
    static bool PassesHitFilters(Object& object, Vector2 screenPoint);
};

}  // namespace swerve
