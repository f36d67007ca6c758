/*
 * Flips a two-state control and ties its group membership to being enabled. Clicks and both
 * setters meet in Set, which consults the group before the new state is shown or announced. group_
 * is the group asked for and joined_ the one registered with, so they differ while the toggle is
 * disabled.
 */
#include "platform/ui/Toggle.h"

#include "platform/ui/ToggleGroup.h"

namespace swerve {

Toggle::Toggle(const Toggle& other)
    : ComponentT<Toggle, Selectable>(other), graphic(other.graphic), isOn_(other.isOn_), group_(other.group_) {}

void Toggle::SetGroup(ToggleGroup* group) {
    // Must run before group_ changes: JoinedGroup compares the two, and would no longer find the
    // old group to unregister from.
    Leave();
    group_ = group;
    if (enabledNow_) Join(true);
}

void Toggle::Set(bool on, bool notify) {
    if (isOn_ == on) return;
    isOn_ = on;
    ToggleGroup* g = JoinedGroup();
    if (g && g->isActiveAndEnabled() && (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff))) {
        // Refused switch-off ends here: nothing changed, nothing to tell.
        const bool changed = isOn_;
        // Covers both cases. Switching off the last toggle that is on has just set isOn_ to false;
        // it goes back to true and the call returns.
        isOn_ = true;
        if (!changed) return;
        g->NotifyToggleOn(*this, notify);
    }
    ShowGraphic();
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::OnPointerClick(const PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
    enabledNow_ = true;
    Join(true);
    ShowGraphic();
}

void Toggle::OnDisable() {
    Leave();
    enabledNow_ = false;
    Selectable::OnDisable();
}

void Toggle::RemapReferences(const CloneMap& map) {
    Selectable::RemapReferences(map);
    graphic.Remap(map);
    group_.Remap(map);
}

void Toggle::Join(bool announce) {
    ToggleGroup* g = group_.Get();
    if (!g) return;
    g->RegisterToggle(*this);
    joined_ = g;
    // An on toggle that joins wins over the one that was on.
    if (announce && isOn_) g->NotifyToggleOn(*this);
}

void Toggle::Leave() {
    if (ToggleGroup* g = JoinedGroup()) g->UnregisterToggle(*this);
    joined_ = nullptr;
}

ToggleGroup* Toggle::JoinedGroup() const {
    // The group may be gone already; the handle says so.
    return joined_ && group_.Get() == joined_ ? joined_ : nullptr;
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic.Get()) g->SetEnabled(isOn_);
}

}  // namespace swerve
