// Button: raises onClick when the player presses and releases the left button (or a finger) over
// it while it is interactable.
#pragma once

#include "platform/core/Event.h"
#include "platform/ui/Selectable.h"

namespace swerve {

class Button : public ComponentT<Button, Selectable>, public IPointerClickHandler {
public:
    Event<> onClick;

    Button() = default;
    Button(const Button& other) : ComponentT<Button, Selectable>(other) {}

    void OnPointerClick(const PointerEventData& eventData) override;
};

}  // namespace swerve
