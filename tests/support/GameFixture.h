// GameFixture: an engine with the game's scenes registered, a recording analytics backend and
// the class-wide game state reset, as at the start of a run.
#pragma once

#include "run/GameManager.h"
#include "run/LoadMgr.h"
#include "platform/services/Analytics.h"
#include "scenes/Scenes.h"
#include "ui/FirstMatchObj.h"
#include "ui/LobbyUICtrl.h"
#include "support/EngineFixture.h"

namespace swerve::test {

class GameFixture : public EngineFixture {
protected:
    GameFixture() {
        LoadMgr::sceneName = SceneName::Lobby;
        GameManager::gameState = GameState::PlayMulti;
        LobbyUICtrl::isFirstLoad = true;
        FirstMatchObj::isFirstMatch = true;
        engine->services.analytics = &analytics;
        RegisterScenes(*engine);
    }
    ~GameFixture() override { engine.reset(); }

    // Loads a scene at once and runs the frame that builds it.
    void Open(const char* scene) {
        engine->LoadScene(scene);
        Step();
    }

    RecordingAnalytics analytics;
};

}  // namespace swerve::test
