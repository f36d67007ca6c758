// SelectGameState: a marker on a lobby button that changes the game state; the button hands it to
// LobbyUICtrl::LoadScene, which passes gameState to the game manager.
#pragma once

#include "run/GameTypes.h"
#include "platform/core/Engine.h"

namespace swerve {

class SelectGameState : public ComponentT<SelectGameState> {
public:
    GameState gameState = GameState::PlayMulti;
};

}  // namespace swerve
