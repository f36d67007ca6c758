// LobbySFX: the lobby buttons' way to the sound effect player; the lobby's builder binds
// OnPlayBtnSFX to their clicks.
#pragma once

#include "fx/SFXManager.h"
#include "platform/core/Engine.h"

namespace swerve {

class LobbySFX : public ComponentT<LobbySFX> {
public:
    // Taken on the first frame, when the persistent player has settled (a copy that came with the
    // lobby has removed itself by then).
    Ref<SFXManager> sfxMgr;

    void OnPlayBtnSFX();

    void Start() override { sfxMgr = engine().Service<SFXManager>(); }
};

}  // namespace swerve
