// TouchUI: a touch area of the UI layer. It passes the toolkit's pointer down, up and drag on as
// three events carrying the pointer data, and a mouse's moves over it with no button held as a
// fourth; it keeps no state and filters nothing.
#pragma once

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/ui/EventHandlers.h"

namespace swerve {

class TouchUI : public ComponentT<TouchUI>,
                public IPointerDownHandler,
                public IPointerUpHandler,
                public IDragHandler,
                public IPointerHoverHandler {
public:
    TouchUI() = default;
    // Subscriptions belong to the live object, not to a template's copy.
    TouchUI(const TouchUI& other) : ComponentT<TouchUI>(other) {}

    Event<const PointerEventData&> OnTouchDown;
    Event<const PointerEventData&> OnTouchUp;
    Event<const PointerEventData&> OnTouchDrag;
    // A mouse moving over the area with no button held (the racket may follow it).
    Event<const PointerEventData&> OnTouchHover;

    void OnPointerDown(const PointerEventData& eventData) override { OnTouchDown.Invoke(eventData); }
    void OnPointerUp(const PointerEventData& eventData) override { OnTouchUp.Invoke(eventData); }
    void OnDrag(const PointerEventData& eventData) override { OnTouchDrag.Invoke(eventData); }
    void OnPointerHover(const PointerEventData& eventData) override { OnTouchHover.Invoke(eventData); }
};

}  // namespace swerve
