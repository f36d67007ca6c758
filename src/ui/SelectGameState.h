// SelectGameState: a marker on a lobby button that changes the game state; the button hands it to
// LobbyUICtrl::LoadScene, which passes gameState to the game manager.
#pragma once

#include "platform/core/Engine.h"
#include "run/GameTypes.h"

namespace swerve {

class SelectGameState : public ComponentT<SelectGameState> {
public:
    GameState gameState = GameState::PlayMulti;
};

}  // namespace swerve
