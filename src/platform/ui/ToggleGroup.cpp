/*
 * Holds the joined toggles in join order and keeps at most one of them on. It changes them through
 * their own setters, so each toggle updates its graphic and asks this group back through
 * AnyTogglesOn.
 */
#include "platform/ui/ToggleGroup.h"

#include <algorithm>

#include "platform/ui/Toggle.h"

namespace swerve {

bool ToggleGroup::AnyTogglesOn() const { return ActiveToggle() != nullptr; }

Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : toggles_) {
        if (t->isOn()) return t;
    }
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    const bool allowed = allowSwitchOff;
    // Without this the last toggle that is on would refuse to go off, as its Set would find no
    // other one on.
    allowSwitchOff = true;
    for (size_t i = 0; i < toggles_.size(); ++i) {
        if (notify) {
            toggles_[i]->SetIsOn(false);
        } else {
            toggles_[i]->SetIsOnWithoutNotify(false);
        }
    }
    allowSwitchOff = allowed;
}

void ToggleGroup::RegisterToggle(Toggle& toggle) {
    if (std::find(toggles_.begin(), toggles_.end(), &toggle) == toggles_.end()) toggles_.push_back(&toggle);
}

void ToggleGroup::UnregisterToggle(Toggle& toggle) { std::erase(toggles_, &toggle); }

// `toggle` must already read as on and be registered: the others' switch-off is accepted because
// AnyTogglesOn finds it.
void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
    // By index: a handler of the change may make toggles join or leave.
    for (size_t i = 0; i < toggles_.size(); ++i) {
        Toggle* other = toggles_[i];
        if (other == &toggle || !other->isOn()) continue;
        if (notify) {
            other->SetIsOn(false);
        } else {
            other->SetIsOnWithoutNotify(false);
        }
    }
}

void ToggleGroup::EnsureValidState() {
    // An empty group is left alone; a later call can still pick a first toggle.
    if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) toggles_.front()->SetIsOn(true);
    // The earliest joined wins: if the second and fourth are on, the fourth goes off.
    if (Toggle* first = ActiveToggle()) NotifyToggleOn(*first);
}

}  // namespace swerve
