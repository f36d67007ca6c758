// LoadMgr: the loading screen's one component. It loads the scene named by the static target in
// the background, shows the progress on its bar, and lets the target take over once loaded.
#pragma once

#include <string>

#include "platform/core/Engine.h"
#include "run/GameTypes.h"

namespace swerve {

class Slider;

class LoadMgr : public ComponentT<LoadMgr> {
public:
    // Written by the game manager just before it opens the loading screen; read once per screen.
    // The current engine's.
    static SceneName& sceneName();

    Ref<Slider> slider;

    void Start() override;
    void RemapReferences(const CloneMap& map) override;

    static std::string GetSceneName(SceneName name);

private:
    Sequence Load();
};

}  // namespace swerve
