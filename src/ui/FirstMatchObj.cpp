#include "ui/FirstMatchObj.h"

#include "run/GameManager.h"
#include "ui/AnalyticsEventObj.h"

namespace swerve {

namespace {
struct FirstMatch {
    bool isFirstMatch = true;
};
}  // namespace

bool& FirstMatchObj::isFirstMatch() { return Engine::Current().State<FirstMatch>().isFirstMatch; }

void FirstMatchObj::Start() {
    // IsFirstMatch: never quit since installation, and the lobby was reached from a match's end.
    if (!isFirstMatch() || !GameManager::IsFirstMatch()) return;
    object().SetActive(true);
    if (AnalyticsEventObj* event = object().GetComponent<AnalyticsEventObj>()) event->SetEnabled(true);
    isFirstMatch() = false;
}

}  // namespace swerve
