/*
 * Turns pointer positions into a value and the value into anchors for the fill and handle. Pointer
 * input becomes a fraction of the track, passes through SetNormalizedValue and ends in Set, the
 * one place that stores, redraws and notifies.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/RectTransform.h"

namespace swerve {

// Fields are copied by hand, so a new setting must be added here. onValueChanged is left out to
// keep subscribers with the original.
Slider::Slider(const Slider& other)
    : ComponentT<Slider, Selectable>(other),
      minValue(other.minValue),
      maxValue(other.maxValue),
      wholeNumbers(other.wholeNumbers),
      direction(other.direction),
      fillRect(other.fillRect),
      handleRect(other.handleRect),
      value_(other.value_) {}

float Slider::ClampValue(float value) const {
    float v = Mathf::Clamp(value, minValue, maxValue);
    if (wholeNumbers) v = Mathf::Round(v);
    return v;
}

void Slider::Set(float value, bool notify) {
    // Compares with the clamped value callers see, not the stored one: if maxValue dropped to 5
    // while value_ holds 8, setting 5 raises no event.
    const float before = this->value();
    value_ = ClampValue(value);
    if (value_ == before) return;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
    // An empty range has no fraction to compute, so it reads as the start.
    if (minValue == maxValue) return 0.0f;
    return Mathf::InverseLerp(minValue, maxValue, value());
}

void Slider::SetNormalizedValue(float fraction) { SetValue(Mathf::Lerp(minValue, maxValue, fraction)); }

void Slider::OnPointerDown(const PointerEventData& eventData) {
    // The base call records the press and selects the control before the value moves and its
    // subscribers run.
    Selectable::OnPointerDown(eventData);
    FollowPointer(eventData);
}

void Slider::OnDrag(const PointerEventData& eventData) { FollowPointer(eventData); }

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

void Slider::FollowPointer(const PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left || !IsInteractable()) return;
    const RectTransform* handle = handleRect.Get();
    const Object* trackObject = handle && handle->object().parent() ? handle->object().parent() : &object();
    const RectFrame track = RectFrame::Of(*trackObject);
    const Vector2 local = track.ScreenToLocal(eventData.position);
    const int a = axis();
    const float low = a == 0 ? track.rect.xMin() : track.rect.yMin();
    const float length = a == 0 ? track.rect.width : track.rect.height;
    if (length <= 0.0f) return;
    // Local coordinates start at the track's pivot, hence the subtraction of low: on a track from
    // -100 to 100, a pointer at 50 gives 150 / 200 = 0.75, or 0.25 when reversed.
    float fraction = Mathf::Clamp01(((a == 0 ? local.x : local.y) - low) / length);
    if (reversed()) fraction = 1.0f - fraction;
    SetNormalizedValue(fraction);
}

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    if (reversed()) t = 1.0f - t;
    const int a = axis();
    auto setAxis = [a](Vector2& v, float f) { (a == 0 ? v.x : v.y) = f; };
    if (RectTransform* fill = fillRect.Get()) {
        // The fill grows from the start of the track to the value.
        Vector2 low(0.0f, 0.0f), high(1.0f, 1.0f);
        // Right to left at a normalized value of 0.25, t is 0.75: the fill spans 0.75 to 1 and the
        // handle sits at 0.75.
        if (reversed()) {
            setAxis(low, t);
        } else {
            setAxis(high, t);
        }
        fill->anchorMin = low;
        fill->anchorMax = high;
    }
    if (RectTransform* handle = handleRect.Get()) {
        Vector2 low(0.0f, 0.0f), high(1.0f, 1.0f);
        // Equal anchors pin the handle to one point along the track, while across it the anchors
        // span the full parent.
        setAxis(low, t);
        setAxis(high, t);
        handle->anchorMin = low;
        handle->anchorMax = high;
    }
}

void Slider::RemapReferences(const CloneMap& map) {
    // The base remaps targetGraphic; without the two lines after it, a clone would not have its
    // own fill and handle looked up in the map.
    Selectable::RemapReferences(map);
    fillRect.Remap(map);
    handleRect.Remap(map);
}

}  // namespace swerve
