// ToggleGroup: at most one of its toggles is on. Turning one on turns the others off; with
// allowSwitchOff false the one that is on cannot be turned off by the player, and on the first
// frame the first toggle is switched on if none is.
//
// Only toggles that are active and enabled belong to the group at a time.
#pragma once

#include <vector>

#include "platform/core/Engine.h"

namespace swerve {

class Toggle;

class ToggleGroup : public ComponentT<ToggleGroup> {
public:
    bool allowSwitchOff = false;

    ToggleGroup() = default;
    // A copy gets its own toggles as they register.
    ToggleGroup(const ToggleGroup& other) : ComponentT<ToggleGroup>(other), allowSwitchOff(other.allowSwitchOff) {}

    bool AnyTogglesOn() const;
    // The first toggle that is on, in the order they joined; null when none is.
    Toggle* ActiveToggle() const;
    void SetAllTogglesOff(bool notify = true);
    const std::vector<Toggle*>& toggles() const { return toggles_; }

    // Called by the toggles.
    void RegisterToggle(Toggle& toggle);
    void UnregisterToggle(Toggle& toggle);
    // `toggle` has just been turned on: turn the others off.
    void NotifyToggleOn(Toggle& toggle, bool notify = true);
    // Exactly one on when switching off is not allowed; never more than one.
    void EnsureValidState();

    void OnEnable() override { EnsureValidState(); }
    void Start() override { EnsureValidState(); }

private:
    std::vector<Toggle*> toggles_;
};

}  // namespace swerve
