/*
 * Drops clicks from other buttons or while not interactable, then raises onClick.
 */
#include "platform/ui/Button.h"

namespace swerve {

void Button::OnPointerClick(const PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left || !IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace swerve
