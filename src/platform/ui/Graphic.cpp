/*
 * Finds an element's RectTransform and Canvas anew on each call and answers point tests: first the
 * rectangle, then the hit filters from the object up through its parents, a check the event system
 * shares.
 */
#include "platform/ui/Graphic.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/RectTransform.h"

namespace swerve {

RectTransform* Graphic::rectTransform() const { return object().GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return object().GetComponentInParent<Canvas>(); }

bool Graphic::Raycast(Vector2 screenPoint) const {
    return RectFrame::Of(object()).ScreenRect().Contains(screenPoint) && PassesHitFilters(object(), screenPoint);
}

bool Graphic::PassesHitFilters(Object& object, Vector2 screenPoint) {
    // By index: a filter is game code and might add components.
    for (Object* o = &object; o; o = o->parent()) {
        for (size_t i = 0; i < o->components().size(); ++i) {
            Component* c = o->components()[i].get();
            auto* filter = FastCast<IHitFilter>(c);
            // One refusal at any level is final; with no filters the point is accepted.
            if (filter && c->isActiveAndEnabled() && !filter->IsRaycastLocationValid(screenPoint)) return false;
        }
    }
    return true;
}

}  // namespace swerve
