/*
 * Turns touch events into a stick offset that others read through Position. Start and each
 * touch-down set basePos, the converted point from which drags are measured. The conversion
 * depends on the parent's frame, so it is refreshed before a point is converted. SetEvent connects
 * the handlers, and OnDestroy removes every set it added.
 */
#include "racket/Joystick.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"

namespace swerve {

void Joystick::Awake() {
    rt = object().GetComponent<RectTransform>();
    bgImg = object().GetComponent<Image>();
    if (RectTransform* stick = stickRt.Get()) stickImg = stick->object().GetComponent<Image>();
}

void Joystick::Start() {
    RefreshConversion();
    if (!rt) return;
    firstPos = rt->position();
    // Pinned to the parent's lower-left corner where it stood, so that touch points converted
    // the same way place it.
    const Vector2 at = Convert(Vector2(firstPos.x, firstPos.y));
    basePos = Vector3(at.x, at.y, 0);
    rt->anchorMin = Vector2(0, 0);
    rt->anchorMax = Vector2(0, 0);
    rt->anchoredPosition = at;
}

void Joystick::RefreshConversionIfResized() {
    const Screen& screen = Screen::Current();
    if (screen.width() == conversionKey_.width && screen.height() == conversionKey_.height &&
        Canvas::ReservedTop(engine()) == conversionKey_.reservedTop) {
        return;
    }
    RefreshConversion();
}

void Joystick::RefreshConversion() {
    const Screen& screen = Screen::Current();
    conversionKey_ = {screen.width(), screen.height(), Canvas::ReservedTop(engine())};
    // The parent's frame is what anchors (0, 0) and anchoredPosition are measured in.
    const Object* parent = object().parent();
    const RectFrame frame = parent ? RectFrame::Of(*parent) : RectFrame::Screen();
    // The inverse of the frame's scale: at scale 0.5 a pixel is 2 canvas units, so a point 100
    // pixels right of pictureOrigin converts to x 200. A zero scale would divide by zero, so that
    // axis falls back to 1.
    resolutCollectValue = Vector2(frame.scale.x != 0.0f ? 1.0f / frame.scale.x : 1.0f,
                                  frame.scale.y != 0.0f ? 1.0f / frame.scale.y : 1.0f);
    pictureOrigin = frame.LocalToScreen(frame.rect.min());
}

void Joystick::SetEvent() {
    TouchUI* area = touchUi.Get();
    if (!area) return;
    Subscription s;
    s.down = area->OnTouchDown.Subscribe([this](const PointerEventData& e) { OnDown(e); });
    s.up = area->OnTouchUp.Subscribe([this](const PointerEventData& e) { OnUp(e); });
    s.drag = area->OnTouchDrag.Subscribe([this](const PointerEventData& e) { OnDrag(e); });
    subscriptions_.push_back(s);
}

void Joystick::OnDestroy() {
    if (TouchUI* area = touchUi.Get()) {
        // The handlers capture this joystick, so none may stay subscribed once it is destroyed.
        for (const Subscription& s : subscriptions_) {
            area->OnTouchDown.Unsubscribe(s.down);
            area->OnTouchUp.Unsubscribe(s.up);
            area->OnTouchDrag.Unsubscribe(s.drag);
        }
    }
    subscriptions_.clear();
}

void Joystick::Init() {
    if (RectTransform* stick = stickRt.Get()) stick->anchoredPosition = Vector2(0, 0);
}

Vector2 Joystick::Convert(Vector2 s) const { return Vector2::Scale(s - pictureOrigin, resolutCollectValue); }

void Joystick::OnDown(const PointerEventData& eventData) {
    RefreshConversion();
    const Vector2 q = Convert(eventData.position);
    basePos = Vector3(q.x, q.y, 0);
    if (rt) rt->anchoredPosition = q;
    if (RectTransform* stick = stickRt.Get()) stick->anchoredPosition = Vector2(0, 0);
    SetEnableImage(true);
}

void Joystick::OnDrag(const PointerEventData& eventData) {
    RefreshConversionIfResized();
    const Vector2 q = Convert(eventData.position);
    const Vector2 d(q.x - basePos.x, q.y - basePos.y);
    // Only the drawn knob is held inside the ring. With maxRange 100, a drag of (300, 400) has
    // length 500, so vec becomes (60, 80) while position ends up as (3, 4) after Normalize.
    vec = d.Magnitude() <= maxRange ? d : d.Normalized() * maxRange;
    if (RectTransform* stick = stickRt.Get()) stick->anchoredPosition = vec;
    position = d;
    Normalize();
}

// Only the pictures go: position and vec keep their last values, and Position still returns the
// last drag until another one replaces it.
void Joystick::OnUp(const PointerEventData&) { SetEnableImage(false); }

void Joystick::SetEnableImage(bool flag) {
    if (bgImg) bgImg->SetEnabled(flag);
    if (stickImg) stickImg->SetEnabled(flag);
}

void Joystick::Normalize() { position = Vector2(position.x / maxRange, position.y / maxRange); }

}  // namespace swerve
