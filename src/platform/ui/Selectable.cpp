/*
 * Answers whether a control may take input, and keeps its press and selection flags up to date as
 * pointer events arrive and the control is disabled.
 */
#include "platform/ui/Selectable.h"

#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"

namespace swerve {

bool Selectable::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    // The walk starts at the control's own object and climbs to the root. Disabled groups have no
    // say, and ignoreParentGroups ends the walk before groups further up are asked.
    for (const Object* o = &object(); o; o = o->parent()) {
        for (const auto& c : o->components()) {
            auto* group = FastCast<const CanvasGroup>(c.get());
            if (!group || !group->enabled()) continue;
            if (!group->interactable) return false;
            if (group->ignoreParentGroups) return true;
        }
    }
    return true;
}

Image* Selectable::image() const {
    if (Graphic* g = targetGraphic.Get()) return dynamic_cast<Image*>(g);
    return object().GetComponent<Image>();
}

void Selectable::OnPointerDown(const PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) return;
    pointerDown_ = true;
    if (IsInteractable() && eventData.eventSystem) eventData.eventSystem->SetSelectedObject(&object());
}

void Selectable::OnPointerUp(const PointerEventData& eventData) {
    if (eventData.button == PointerButton::Left) pointerDown_ = false;
}

void Selectable::OnDisable() {
    pointerDown_ = false;
    if (selected_) {
        // The selection may have moved to another object by now, so it is cleared only while it is
        // still this one.
        if (EventSystem* events = EventSystem::current(); events && events->currentSelectedObject() == &object()) {
            events->SetSelectedObject(nullptr);
        }
        selected_ = false;
    }
}

void Selectable::RemapReferences(const CloneMap& map) { targetGraphic.Remap(map); }

}  // namespace swerve
