#include "ui/AnalyticsEventObj.h"

#include "platform/ui/Button.h"
#include "run/GameManager.h"
#include "run/PlayerCloud.h"

namespace swerve {

void AnalyticsEventObj::Start() {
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

void AnalyticsEventObj::Send() const {
    GameManager* gm = engine().Service<GameManager>();
    PlayerCloud* playerCloud = engine().Service<PlayerCloud>();
    if (!gm || !playerCloud) return;
    playerCloud->SendEventLog("ver" + gm->verStr + "_" + eventName);
}

}  // namespace swerve
