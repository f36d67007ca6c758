// Joystick: a floating on-screen stick. A touch-down moves the base under the finger; a drag moves
// the knob within maxRange and publishes the finger's offset from the touch-down point in units of
// maxRange (not bounded) as Position. Screen points are converted to canvas units (the 1080 × 1920
// reference picture) from the lower-left corner of the base's parent, wherever the fitted canvas
// sits in the window: the base is drawn under the finger, and a drag measures alike, and alike in
// both directions, on every screen. The conversion is read from the canvas at every touch-down
// and again mid-drag whenever the screen's size or the banner's strip changed, so a resize or a
// full-screen switch is followed at once.
#pragma once

#include "platform/core/Engine.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerEventData.h"
#include "platform/ui/RectTransform.h"
#include "racket/TouchUI.h"

namespace swerve {

// The stick's editor value from the match tuning table (row "joystick.maxRange"); the lobby's
// sensitivity test uses the match's, so that a drag there feels like one in a match.
struct JoystickTuning {
    float maxRange = 100.0f;  // reference pixels; must be > 0

    template <typename Visit>
    static void Fields(Visit&& visit) {
        visit("maxRange", &JoystickTuning::maxRange);
    }
    friend bool operator==(const JoystickTuning&, const JoystickTuning&) = default;
};

class Joystick : public ComponentT<Joystick>, public JoystickTuning {
public:
    using Tuning = JoystickTuning;
    const Tuning& tuning() const { return *this; }
    void SetTuning(const Tuning& t) { static_cast<Tuning&>(*this) = t; }

    Ref<TouchUI> touchUi;
    Ref<RectTransform> stickRt;

    Vector2 Position() const { return position; }

    // Subscribes the three handlers to touchUi; each call adds another set.
    void SetEvent();
    // Knob back to the centre of the base.
    void Init();

    void OnDown(const PointerEventData& eventData);
    void OnUp(const PointerEventData& eventData);
    void OnDrag(const PointerEventData& eventData);

    // The converted point of a screen position (pixels, origin bottom-left), with the conversion
    // of the last touch event or first frame.
    Vector2 Convert(Vector2 screen) const;
    // Canvas units per screen pixel (x, y), and the screen point of the parent's lower-left corner.
    Vector2 ResolutCollectValue() const { return resolutCollectValue; }
    Vector2 PictureOrigin() const { return pictureOrigin; }
    Vector3 BasePos() const { return basePos; }
    Vector2 Vec() const { return vec; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override {
        touchUi.Remap(map);
        stickRt.Remap(map);
    }

private:
    void SetEnableImage(bool flag);
    void Normalize();
    // Reads the conversion from the parent's place on the screen now.
    void RefreshConversion();
    // Reads it again only when the screen's size or the banner's strip changed since the last
    // reading: a drag event costs a compare, a resize or a banner mid-drag is still followed.
    void RefreshConversionIfResized();

    RectTransform* rt = nullptr;
    Image* bgImg = nullptr;
    Image* stickImg = nullptr;
    Vector3 firstPos;
    Vector3 basePos;
    Vector2 position;
    Vector2 vec;
    Vector2 resolutCollectValue = Vector2(1, 1);
    Vector2 pictureOrigin = Vector2(0, 0);
    struct ConversionKey {
        int width = -1, height = -1;
        float reservedTop = -1;
    } conversionKey_;
    struct Subscription {
        SubscriptionId down = 0, up = 0, drag = 0;
    };
    std::vector<Subscription> subscriptions_;
};

}  // namespace swerve
