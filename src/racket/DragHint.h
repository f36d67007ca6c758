// DragHint: shows a player who has never finished a match how to steer, during the first serve of
// the match: a knob sliding to and fro inside the joystick's ring (for a drag), or a pointer gliding
// over the stage when the racket follows the pointer, and a line in the player's language beside
// them that says what moving does. It goes at the player's first touch or pointer move, and when
// the serve is fired.
#pragma once

#include "platform/core/Engine.h"
#include "platform/core/Event.h"

namespace swerve {

class RectTransform;
class TouchUI;

class DragHint : public ComponentT<DragHint> {
public:
    // ---- editor values ----
    ObjectHandle readyObj;       // the ready sign: the serve is being held while it shows
    Ref<TouchUI> touchUI;        // the area the player steers on
    ObjectHandle dragPicture;    // shown for a drag: the ring with the moving knob
    Ref<RectTransform> knob;     // moves inside the ring
    ObjectHandle pointPicture;   // shown when the racket follows the pointer
    Ref<RectTransform> pointer;  // glides over the stage
    ObjectHandle caption;        // the line that says it (the display writes its text)
    float travel = 80;           // canvas units either way

    bool Showing() const { return showing; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Show(bool on);

    bool eligible = false;
    bool showing = false;
    bool served = false;
    bool dismissed = false;
    double shownSince = 0;
    SubscriptionId downId = 0, hoverId = 0;
};

}  // namespace swerve
