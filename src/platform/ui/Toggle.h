// Toggle: an on/off control. A click flips it; onValueChanged hears every change of isOn made by
// the player or by SetIsOn (not by SetIsOnWithoutNotify). In a group, turning it on turns the
// group's other toggles off first (they are told before this one is).
//
// `graphic` (a check mark) is enabled while the toggle is on.
#pragma once

#include "platform/core/Event.h"
#include "platform/ui/Selectable.h"

namespace swerve {

class ToggleGroup;

class Toggle : public ComponentT<Toggle, Selectable>, public IPointerClickHandler {
public:
    Event<bool> onValueChanged;
    Ref<Graphic> graphic;

    Toggle() = default;
    Toggle(const Toggle& other);

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }

    ToggleGroup* group() const { return group_.Get(); }
    // May be called before the toggle is created (in a configure function); it joins on enable.
    void SetGroup(ToggleGroup* group);

    void OnPointerClick(const PointerEventData& eventData) override;
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void Set(bool on, bool notify);
    void Join(bool announce);
    void Leave();
    ToggleGroup* JoinedGroup() const;
    void ShowGraphic();

    bool isOn_ = false;
    Ref<ToggleGroup> group_;
    ToggleGroup* joined_ = nullptr;
    bool enabledNow_ = false;
};

}  // namespace swerve
