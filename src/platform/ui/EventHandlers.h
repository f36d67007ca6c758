// The interfaces a component implements to hear UI events. The event system looks for them on
// active, enabled components:
//   - down goes to the element under the pointer or, failing that, to the nearest parent that
//     handles it (bubbling); that object then gets the up, wherever the pointer is released;
//   - a click goes to the same object when the pointer is released over it (or its children),
//     unless a drag taken by another object cancelled it;
//   - drags go to the nearest object from the element upwards that handles drags, from the first
//     move beyond the drag threshold until release.
// All handlers on the object that takes an event hear it, in component order.
#pragma once

#include <string_view>

#include "platform/math/Vector2.h"
#include "platform/ui/PointerEventData.h"

namespace swerve {

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& eventData) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& eventData) = 0;
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& eventData) = 0;
};

// Heard on the press by the object that would take drags, before any drag starts.
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};

// A pointer that moves while not pressed (a mouse over the window): the topmost element under it
// and its parents, the first that handles it.
class IPointerHoverHandler {
public:
    virtual ~IPointerHoverHandler() = default;
    virtual void OnPointerHover(const PointerEventData& eventData) = 0;
};

class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& eventData) = 0;
};

class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& eventData) = 0;
};

class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& eventData) = 0;
};

// Selection: the one object that keyboard text goes to (an input field being edited).
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};

class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

// Text typed while the object is selected; the platform layer sends UTF-8 as it arrives.
class ITextInputHandler {
public:
    virtual ~ITextInputHandler() = default;
    virtual void OnTextInput(std::string_view utf8) = 0;
    virtual void OnBackspace() = 0;
    virtual void OnSubmit() = 0;
    // Text an input method is still composing (a syllable, a word before its characters are
    // chosen): shown, not yet typed; "" when the composition ended or was dropped.
    virtual void OnComposition(std::string_view /*utf8*/) {}
};

// A hit filter: an element (or any object above it) refuses a hit at points where this answers
// false, for example outside the circle of a round control.
class IHitFilter {
public:
    virtual ~IHitFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint) = 0;
};

}  // namespace swerve
