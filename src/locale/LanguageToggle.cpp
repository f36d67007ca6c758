/*
 * Marks the control whose language number equals the stored one; a stored number that matches none
 * switches nothing on.
 */
#include "locale/LanguageToggle.h"

#include <cassert>

#include "platform/prefs/PrefStore.h"
#include "platform/ui/Toggle.h"
#include "run/GameManager.h"

namespace swerve {

void LanguageToggle::Awake() {
    Toggle* toggle = object().GetComponent<Toggle>();
    assert(toggle && "LanguageToggle needs a Toggle on its object, added before it");
    // With NDEBUG the assert is gone, and this return handles a missing toggle.
    if (!toggle) return;
    const int stored = engine().prefs().GetInt(GameManager::SAVESTR_LANGUAGE, static_cast<int>(LanguageByComp::eng));
    if (stored == static_cast<int>(language)) toggle->SetIsOn(true);
}

}  // namespace swerve
