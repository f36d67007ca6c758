#include "ui/FirstMatchObj.h"

#include "run/GameManager.h"
#include "ui/FirebaseEventObj.h"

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
    if (FirebaseEventObj* event = object().GetComponent<FirebaseEventObj>()) event->SetEnabled(true);
    isFirstMatch() = false;
}

}  // namespace swerve
