// TestRacket: the racket picture on the options screen's sensitivity test. Dragging on its touch
// area moves the picture inside a rectangle of the screen through the same floating joystick and
// the same sensitivity option as the match racket, so the player can try a setting before a
// match. Unlike the match racket it follows at once (no easing), scales the drag by the free
// space of its area rather than by world units, and has no input lock.
//
// Units: the picture's local position inside its parent (the area), UI units, origin at the
// area's centre, x right, y up. A drag of one knob radius moves the picture by maxMoveVec times
// the sensitivity on each axis, clamped to +-maxMoveVec.
//
// The area must be larger than the scaled picture by more than 40 units on each axis, or
// maxMoveVec is not positive and the picture is pinned; sizes are read once, at creation.
#pragma once

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/math/Vector2.h"

namespace swerve {

class Joystick;
class RectTransform;
class TouchUI;

class TestRacket : public ComponentT<TestRacket> {
public:
    // Kept free at each side of the area, UI units.
    static constexpr float EDGE_MARGIN = 20.0f;

    // ---- editor values ----
    Ref<TouchUI> touchUI;
    Ref<Joystick> joystick;
    Ref<RectTransform> screenRt;  // the rectangle the picture moves in

    Vector2 baseTransform;  // the picture's local (x, y) at touch down
    Vector2 maxMoveVec;     // how far the picture may move from the centre on each axis

    // Touch down keeps where the picture is; every drag moves it (OnMove). No touch-up handler.
    void SetTouchUI();
    void SetJoystick();
    void OnMove();
    // Back to the centre of the area.
    void InitPosition();

    // Reads the sizes, then subscribes the joystick and then itself, so on every event the
    // joystick has updated its Position before OnMove reads it.
    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    SubscriptionId downSubscription = 0;
    SubscriptionId dragSubscription = 0;
};

}  // namespace swerve
