#include "ui/FirebaseEventObj.h"

#include "platform/ui/Button.h"
#include "run/FirebaseManager.h"
#include "run/GameManager.h"

namespace swerve {

void FirebaseEventObj::Start() {
    if (onlyFirst && !GameManager::IsFirstOpen()) {
        SetEnabled(false);
        return;
    }
    if (isButton) {
        // The button lives and dies with this object, so the handler needs no unsubscribing.
        if (Button* button = object().GetComponent<Button>()) button->onClick.Subscribe([this] { Send(); });
        return;
    }
    Send();
}

void FirebaseEventObj::Send() const {
    GameManager* gm = GameManager::GetInstance();
    FirebaseManager* firebase = FirebaseManager::GetInstance();
    if (!gm || !firebase) return;
    firebase->SendEventLog("ver" + gm->verStr + "_" + eventName);
}

}  // namespace swerve
