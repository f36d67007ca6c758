// PointerEventData: what the event system knows about one pointer (a finger or the mouse) while
// it is pressed, handed to every pointer handler. Positions are screen pixels with the origin at
// the bottom-left of the screen (y up).
#pragma once

#include "platform/core/Handle.h"
#include "platform/math/Vector2.h"

namespace swerve {

class Canvas;
class EventSystem;
class Graphic;

enum class PointerButton { Left, Right, Middle };

// The element a raycast found: valid while its object exists.
struct RaycastResult {
    ObjectHandle object;
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;
    int sortingOrder = 0;
    Vector2 screenPosition;

    bool isValid() const { return bool(object); }
};

struct PointerEventData {
    EventSystem* eventSystem = nullptr;
    int pointerId = 0;
    PointerButton button = PointerButton::Left;

    Vector2 position;       // now
    Vector2 delta;          // since the previous event of this pointer
    Vector2 pressPosition;  // where it went down

    // The element under the pointer when it went down, and at the latest down or up.
    RaycastResult pointerPressRaycast;
    RaycastResult pointerCurrentRaycast;
    // Who gets the rest of the gesture: the object that took the down (or, when none did, the one
    // that would take a click), the element that was hit, and the object that takes drags.
    ObjectHandle pointerPress;
    ObjectHandle rawPointerPress;
    ObjectHandle pointerDrag;

    bool eligibleForClick = false;
    bool dragging = false;
    // A drag starts once the pointer is pixelDragThreshold away from the press; a handler of the
    // potential drag may switch this off to follow the pointer from its first move (sliders).
    bool useDragThreshold = true;
};

}  // namespace swerve
