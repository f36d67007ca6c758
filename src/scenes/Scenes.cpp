/*
 * Ties each scene name to the function that builds that screen, and holds the load screen's
 * builder itself. BuildLoad makes the managers first, then a canvas with a loading bar, and last
 * the LoadMgr object that is handed the bar's slider.
 */
#include "scenes/Scenes.h"

#include "fx/SFXManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "run/BannerAd.h"
#include "run/GameManager.h"
#include "run/LoadMgr.h"
#include "run/PlayerCloud.h"
#include "run/ResourceManager.h"
#include "scenes/GameScene.h"
#include "scenes/LobbyScene.h"

namespace swerve {

void CreatePersistentObjects(Engine& engine) {
    engine.CreateObject("GameManager").AddComponent<GameManager>();
    engine.CreateObject("PlayerCloud").AddComponent<PlayerCloud>();
    Object& sound = engine.CreateObject("SFXManager");
    sound.AddComponent<AudioSource>();
    sound.AddComponent<SFXManager>();
    engine.CreateObject("ResourceManager").AddComponent<ResourceManager>();
    engine.CreateObject("BannerAd").AddComponent<BannerAd>();
}

namespace {

void BuildLoad(Engine& engine) {
    CreatePersistentObjects(engine);
    Object& canvas = engine.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<RectTransform>();
    Object& bar = engine.CreateObject("LoadingBar", &canvas);
    auto* rect = bar.AddComponent<RectTransform>();
    // The anchors differ only in x, so the bar stretches from 10% to 90% of the canvas width: 864
    // units on a canvas 1080 wide. With equal y anchors the height comes from sizeDelta alone, 40
    // units.
    rect->anchorMin = Vector2(0.1f, 0.2f);
    rect->anchorMax = Vector2(0.9f, 0.2f);
    rect->sizeDelta = Vector2(0, 40);
    auto* slider = bar.AddComponent<Slider>();
    slider->minValue = 0;
    slider->maxValue = 1;
    Object& loader = engine.CreateObject("LoadMgr");
    // LoadMgr holds the slider by reference, so the bar must be built before this line.
    loader.AddComponent<LoadMgr>()->slider = slider;
}

}  // namespace

void RegisterScenes(Engine& engine) {
    engine.RegisterScene(GameManager::SCENE_LOBBY, BuildLobbyScene);
    engine.RegisterScene(GameManager::SCENE_LOAD, BuildLoad);
    engine.RegisterScene(GameManager::SCENE_MULTI, BuildGameScene);
}

}  // namespace swerve
