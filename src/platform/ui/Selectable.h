// Selectable: the base of the controls the player operates (button, toggle, slider, input field).
// A control takes input only while IsInteractable(): its own flag is on, it is active and enabled,
// and no canvas group above it has interactable off.
//
// Every control takes the pointer's down itself, so a press on a control inside an area that
// also listens for downs (a touch area behind a button) stays with the control and its click.
// Pressing a control selects it, which ends the editing of a selected input field.
//
// A copy (a clone of a template) keeps the settings and starts with no subscribers on its
// events: handlers belong to the object they were attached to, as with every component here.
#pragma once

#include "platform/core/Engine.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Graphic.h"

namespace swerve {

class Image;

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    bool interactable = true;
    // What the control draws its state on; unset means the image on its own object.
    Ref<Graphic> targetGraphic;

    bool IsInteractable() const;
    Image* image() const;
    bool isPointerDown() const { return pointerDown_; }
    bool isSelected() const { return selected_; }

    void OnPointerDown(const PointerEventData& eventData) override;
    void OnPointerUp(const PointerEventData& eventData) override;
    void OnSelect() override { selected_ = true; }
    void OnDeselect() override { selected_ = false; }
    void OnDisable() override;
    void RemapReferences(const CloneMap& map) override;

protected:
    Selectable() = default;
    // Press and selection state start fresh on a copy.
    Selectable(const Selectable& other)
        : Component(other), interactable(other.interactable), targetGraphic(other.targetGraphic) {}

private:
    bool pointerDown_ = false;
    bool selected_ = false;
};

}  // namespace swerve
