#include "racket/Joystick.h"

#include "platform/render/Camera.h"
#include "platform/ui/Screen.h"

namespace swerve {

void Joystick::Awake() {
    rt = object().GetComponent<RectTransform>();
    bgImg = object().GetComponent<Image>();
    if (RectTransform* stick = stickRt.Get()) stickImg = stick->object().GetComponent<Image>();
}

void Joystick::Start() {
    if (rt) firstPos = basePos = rt->position();
    const Screen& screen = Screen::Current();
    resolutCollectValue = Vector2(1080.0f / float(screen.width()), 1920.0f / float(screen.height()));
    if (rt) {
        rt->anchorMin = Vector2(0, 0);
        rt->anchorMax = Vector2(0, 0);
        rt->anchoredPosition = Vector2(basePos.x, basePos.y);
    }
    ViewportRect r;
    if (Camera* cam = Camera::main()) r = cam->rect;
    // Width first: a viewport narrowed both ways is corrected in x only.
    if (r.width != 1.0f) {
        camCollectValue = Vector2(r.x / r.width + 1.0f, 1.0f);
    } else if (r.height != 1.0f) {
        camCollectValue = Vector2(1.0f, r.y / r.height + 1.0f);
    } else {
        camCollectValue = Vector2(1.0f, 1.0f);
    }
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

Vector2 Joystick::Convert(Vector2 s) const {
    return Vector2(s.x * resolutCollectValue.x * camCollectValue.x, s.y * resolutCollectValue.y * camCollectValue.y);
}

void Joystick::OnDown(const PointerEventData& eventData) {
    const Vector2 q = Convert(eventData.position);
    basePos = Vector3(q.x, q.y, 0);
    if (rt) rt->anchoredPosition = q;
    if (RectTransform* stick = stickRt.Get()) stick->anchoredPosition = Vector2(0, 0);
    SetEnableImage(true);
}

void Joystick::OnDrag(const PointerEventData& eventData) {
    const Vector2 q = Convert(eventData.position);
    const Vector2 d(q.x - basePos.x, q.y - basePos.y);
    vec = d.Magnitude() <= maxRange ? d : d.Normalized() * maxRange;
    if (RectTransform* stick = stickRt.Get()) stick->anchoredPosition = vec;
    position = d;
    Normalize();
}

void Joystick::OnUp(const PointerEventData&) { SetEnableImage(false); }

void Joystick::SetEnableImage(bool flag) {
    if (bgImg) bgImg->SetEnabled(flag);
    if (stickImg) stickImg->SetEnabled(flag);
}

void Joystick::Normalize() { position = Vector2(position.x / maxRange, position.y / maxRange); }

}  // namespace swerve
