/*
 * Runs a steering hint that Update shows or hides by comparing what is wanted with what is
 * showing. Start reads once whether the player has any recorded win or defeat, and listens to the
 * touch area. served and dismissed are not reset here, so either one ends the hint for good.
 */
#include "racket/DragHint.h"

#include <cmath>

#include "platform/prefs/PrefStore.h"
#include "platform/ui/RectTransform.h"
#include "racket/TouchUI.h"
#include "run/GameManager.h"
#include "run/OptionManager.h"

namespace swerve {

void DragHint::Start() {
    const PrefStore& prefs = engine().prefs();
    eligible =
        prefs.GetInt(GameManager::SAVESTR_MULTI_WIN, 0) + prefs.GetInt(GameManager::SAVESTR_MULTI_DEFEAT, 0) == 0;
    if (TouchUI* area = touchUI.Get()) {
        downId = area->OnTouchDown.Subscribe([this](const PointerEventData&) { dismissed = true; });
        hoverId = area->OnTouchHover.Subscribe([this](const PointerEventData&) {
            // Hovering in the first 0.3 seconds does not count, so a pointer already in motion
            // does not remove the hint as it appears.
            if (showing && engine().realTime() - shownSince > 0.3) dismissed = true;
        });
    }
    Show(false);
}

void DragHint::OnDestroy() {
    if (TouchUI* area = touchUI.Get()) {
        area->OnTouchDown.Unsubscribe(downId);
        area->OnTouchHover.Unsubscribe(hoverId);
    }
}

void DragHint::Update() {
    const Object* ready = engine().Get(readyObj);
    const bool holding = ready && ready->activeInHierarchy();
    // Only the match's first serve: once a serve has been held and fired, the hint is done.
    if (showing && !holding) served = true;
    const bool want = eligible && holding && !served && !dismissed;
    if (want != showing) Show(want);
    if (!showing) return;
    // Real time: the hint moves on while the serve is held, whatever the game's time scale.
    const float swing = std::sin(float(engine().realTime() - shownSince) * 3.2f) * travel;
    // With travel 80, a full swing puts the knob at x 80 and the pointer at (160, -40); the
    // pointer dips at both ends.
    if (RectTransform* k = knob.Get()) k->anchoredPosition = Vector2(swing, 0);
    if (RectTransform* p = pointer.Get()) p->anchoredPosition = Vector2(swing * 2.0f, -std::fabs(swing) * 0.5f);
}

void DragHint::Show(bool on) {
    // Timing starts only on the change from hidden to shown, so the swing begins at the centre.
    if (on && !showing) shownSince = engine().realTime();
    showing = on;
    const bool follow = OptionManager::IsFollowPointer();
    if (Object* o = engine().Get(dragPicture)) o->SetActive(on && !follow);
    if (Object* o = engine().Get(pointPicture)) o->SetActive(on && follow);
    if (Object* o = engine().Get(caption)) o->SetActive(on);
}

}  // namespace swerve
