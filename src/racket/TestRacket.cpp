/*
 * Moves a UI picture by the joystick's position, scaled by the sensitivity option. Awake works out
 * the picture's reach, then subscribes joystick and picture; touch down stores the base, and each
 * drag recomputes the position from that base, so rounding never builds up.
 */
#include "racket/TestRacket.h"

#include "platform/math/Mathf.h"
#include "platform/ui/RectTransform.h"
#include "racket/Joystick.h"
#include "racket/TouchUI.h"
#include "run/OptionManager.h"

namespace swerve {

void TestRacket::Awake() {
    const RectTransform* own = object().GetComponent<RectTransform>();
    const RectTransform* area = screenRt.Get();
    if (own && area) {
        const Vector2 a = area->size();
        const Vector2 b = own->size();
        const Vector3 scale = object().localScale;
        // Half the free space, less the margin: an area 600 wide and a picture 100 wide at scale 1
        // give (600 - 100) * 0.5 - 20 = 230.
        maxMoveVec = Vector2((a.x - b.x * scale.x) * 0.5f - EDGE_MARGIN, (a.y - b.y * scale.y) * 0.5f - EDGE_MARGIN);
    }
    SetJoystick();
    SetTouchUI();
}

void TestRacket::SetJoystick() {
    if (Joystick* stick = joystick.Get()) stick->SetEvent();
}

void TestRacket::SetTouchUI() {
    TouchUI* area = touchUI.Get();
    if (!area) return;
    downSubscription = area->OnTouchDown.Subscribe([this](const PointerEventData&) {
        if (const RectTransform* own = object().GetComponent<RectTransform>()) {
            const Vector3 p = own->localPosition();
            baseTransform = Vector2(p.x, p.y);
        }
    });
    dragSubscription = area->OnTouchDrag.Subscribe([this](const PointerEventData&) { OnMove(); });
}

void TestRacket::OnMove() {
    RectTransform* own = object().GetComponent<RectTransform>();
    const Joystick* stick = joystick.Get();
    if (!own || !stick) return;
    const Vector2 p = stick->Position();
    const float s = OptionManager::sensitivity();
    // With base 100, reach 230, sensitivity 1 and the stick at 0.5, x is 100 + 115 = 215; a full
    // push gives 330, held to 230.
    const float x = Mathf::Clamp(baseTransform.x + p.x * maxMoveVec.x * s, -maxMoveVec.x, maxMoveVec.x);
    const float y = Mathf::Clamp(baseTransform.y + p.y * maxMoveVec.y * s, -maxMoveVec.y, maxMoveVec.y);
    own->SetLocalPosition(Vector3(x, y, 0.0f));
}

void TestRacket::InitPosition() {
    if (RectTransform* own = object().GetComponent<RectTransform>()) own->SetLocalPosition(Vector3(0.0f, 0.0f, 0.0f));
}

void TestRacket::OnDestroy() {
    if (TouchUI* area = touchUI.Get()) {
        // Both handlers capture this, so they must not stay subscribed after the picture is gone.
        area->OnTouchDown.Unsubscribe(downSubscription);
        area->OnTouchDrag.Unsubscribe(dragSubscription);
    }
}

void TestRacket::RemapReferences(const CloneMap& map) {
    touchUI.Remap(map);
    joystick.Remap(map);
    screenRt.Remap(map);
}

}  // namespace swerve
