// LanguageToggle: marks one language choice control (a Toggle on the same object) with the
// language it stands for. When created it switches its toggle on if its language is the stored
// "Language" (default eng), so the language panel opens with the current choice marked; it never
// switches a toggle off.
//
// Switching on goes through the toggle's onValueChanged like a player's choice. The lobby binds
// that event to OptionManager::SetLanguage (applying only on a change to on, as a group also
// reports the toggle it turns off), so the stored language is simply applied once more.
//
// Add the Toggle to the object before this component: the toggle is looked up at creation.
#pragma once

#include "platform/core/Engine.h"
#include "run/LanguageByComp.h"

namespace swerve {

class LanguageToggle : public ComponentT<LanguageToggle> {
public:
    LanguageByComp language = LanguageByComp::eng;  // editor value

    void Awake() override;
};

}  // namespace swerve
