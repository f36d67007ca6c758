#include "ui/FirstMatchObj.h"

#include "run/GameManager.h"
#include "ui/FirebaseEventObj.h"

namespace swerve {

bool FirstMatchObj::isFirstMatch = true;

void FirstMatchObj::Start() {
    // IsFirstMatch: never quit since installation, and the lobby was reached from a match's end.
    if (!isFirstMatch || !GameManager::IsFirstMatch()) return;
    object().SetActive(true);
    if (FirebaseEventObj* event = object().GetComponent<FirebaseEventObj>()) event->SetEnabled(true);
    isFirstMatch = false;
}

}  // namespace swerve
