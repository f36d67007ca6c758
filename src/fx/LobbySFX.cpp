/*
 * Forwards a click to the player, or does nothing without one.
 */
#include "fx/LobbySFX.h"

namespace swerve {

void LobbySFX::OnPlayBtnSFX() {
    if (SFXManager* player = sfxMgr.Get()) player->PlaySFX(SFXType::button);
}

}  // namespace swerve
