// GameFixture: an engine with the game's scenes registered and a recording analytics backend, as
// at the start of a run (a fresh engine's run-wide state is the run's first).
#pragma once

#include "platform/services/Analytics.h"
#include "run/GameManager.h"
#include "run/LoadMgr.h"
#include "scenes/Scenes.h"
#include "support/EngineFixture.h"
#include "ui/FirstMatchObj.h"
#include "ui/LobbyUICtrl.h"

namespace swerve::test {

class GameFixture : public EngineFixture {
protected:
    GameFixture() {
        engine->Provide<IAnalytics>(&analytics);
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
