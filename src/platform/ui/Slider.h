// Slider: a value between minValue and maxValue that the player drags along the slider's track.
// value() is always within the range (and a whole number with wholeNumbers on), also after the
// range fields change. SetValue raises onValueChanged when the value it lands on differs from
// the current one; SetValueWithoutNotify never does.
//
// The track is the parent rectangle of handleRect, or the slider's own rectangle without one. The
// value follows the pointer from the press, with no drag threshold. fillRect and handleRect are
// anchored to the value as it changes.
#pragma once

#include "platform/core/Event.h"
#include "platform/ui/Selectable.h"

namespace swerve {

class RectTransform;

class Slider : public ComponentT<Slider, Selectable>, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Event<float> onValueChanged;

    Slider() = default;
    Slider(const Slider& other);

    float value() const { return ClampValue(value_); }
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    // The value as a fraction of the range, 0..1 (0 when the range is empty).
    float normalizedValue() const;
    void SetNormalizedValue(float fraction);

    void OnPointerDown(const PointerEventData& eventData) override;
    void OnDrag(const PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnEnable() override { UpdateVisuals(); }
    void RemapReferences(const CloneMap& map) override;

private:
    float ClampValue(float value) const;
    void Set(float value, bool notify);
    void FollowPointer(const PointerEventData& eventData);
    void UpdateVisuals();
    bool reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
    int axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }

    float value_ = 0.0f;
};

}  // namespace swerve
