/*
 * Stores the chosen index first, so it is kept even when no GameManager is found.
 */
#include "ui/FlagImage.h"

#include "platform/prefs/PrefStore.h"
#include "run/GameManager.h"

namespace swerve {

void FlagImage::OnClick(int idx) {
    engine().prefs().SetInt(GameManager::SAVESTR_FLAG, idx);
    if (GameManager* gm = engine().Service<GameManager>()) gm->SetProfileFlag(idx);
}

}  // namespace swerve
