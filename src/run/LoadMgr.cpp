/*
 * Runs the loading screen as one sequence: Start launches Load, which turns the engine's current
 * target into a scene name, begins the load with activation held back, and polls until it is done.
 */
#include "run/LoadMgr.h"

#include "platform/ui/Slider.h"
#include "run/GameManager.h"

namespace swerve {

namespace {
struct LoadTarget {
    SceneName sceneName = SceneName::Lobby;
};
}  // namespace

SceneName& LoadMgr::sceneName() { return Engine::Current().State<LoadTarget>().sceneName; }

std::string LoadMgr::GetSceneName(SceneName name) {
    switch (name) {
        case SceneName::Lobby: return GameManager::SCENE_LOBBY;
        case SceneName::Loading: return GameManager::SCENE_LOAD;
        case SceneName::MultiGame: return GameManager::SCENE_MULTI;
    }
    return "";
}

void LoadMgr::RemapReferences(const CloneMap& map) { slider.Remap(map); }

void LoadMgr::Start() { StartSequence(Load()); }

Sequence LoadMgr::Load() {
    auto op = engine().LoadSceneAsync(GetSceneName(sceneName()));
    op->allowSceneActivation = false;
    while (!op->isDone) {
        if (Slider* bar = slider.Get()) bar->SetValue(op->progress);
        // Activation is released from 0.9 on, without waiting for 1. Passes after that set the
        // flag again and wait 0.3 s and then 0.05 s, until isDone ends the loop.
        if (op->progress >= 0.9f) {
            op->allowSceneActivation = true;
            co_await WaitSeconds(0.3);
        }
        co_await WaitSeconds(0.05);
    }
}

}  // namespace swerve
