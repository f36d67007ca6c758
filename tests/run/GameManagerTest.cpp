// The game manager's first-run detection, screen changes, profiles and delayed action, and the
// loading screen between lobby and match.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/prefs/PrefStore.h"
#include "platform/ui/Slider.h"
#include "support/GameFixture.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

class GameManagerTest : public GameFixture {};

// The store is opened from the same folder on each pass, so what one run leaves on disk is all
// that the next one knows. The expected answers are true, true, false: losing run 1 without a quit
// keeps the first-run state, and the quit of run 2 ends it.
TEST_F(GameManagerTest, FirstOpenLastsUntilTheQuitNotificationAlsoAcrossRunsThatEndWithoutIt) {
    const TempDir dir("first-open");
    struct Run {
        bool quit;
        bool firstOpenDuring;
    };
    // Run 1 crashes (no quit notification), run 2 quits properly, run 3 is no longer a first run.
    for (const Run run : {Run{false, true}, Run{true, true}, Run{false, false}}) {
        PrefStore store = PrefStore::Open(dir);
        engine = std::make_unique<Engine>(&clock);
        engine->SetPrefs(&store);
        RegisterScenes(*engine);
        Open(GameManager::SCENE_LOBBY);
        Step();
        EXPECT_EQ(GameManager::IsFirstOpen(), run.firstOpenDuring);
        if (run.quit) engine->Quit();
        // The engine has to go before the store does: SetPrefs was given a pointer to this pass's
        // local, which is destroyed when the pass ends.
        engine.reset();
    }
}

TEST_F(GameManagerTest, FirstFrameSendsTheFirstOpenEventOnlyInAFirstRun) {
    Open(GameManager::SCENE_LOBBY);
    Step();
    // An assertion and not an expectation, because the next line indexes the list.
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "ver" + engine->Service<GameManager>()->verStr + "_First_Open");
    // The stored value and the self-destroying copy now both speak against an event, so the list,
    // emptied first, has to stay empty.
    engine->prefs().SetInt("FirstOpen", 1);
    analytics.events.clear();
    Open(GameManager::SCENE_LOBBY);  // the copy in the reloaded scene destroys itself: no second event
    Step();
    EXPECT_TRUE(analytics.events.empty());
}

TEST_F(GameManagerTest, StartUpSettingsAreMade) {
    Open(GameManager::SCENE_LOBBY);
    Step();
    EXPECT_FALSE(engine->device.multiTouchEnabled);
    EXPECT_TRUE(engine->device.neverSleep);
    EXPECT_EQ(engine->targetFrameRate, 60);
}

TEST_F(GameManagerTest, ProfileEventRaisedOnEverySetAndEnemyProfileIsSilent) {
    Open(GameManager::SCENE_LOBBY);
    GameManager* gm = engine->Service<GameManager>();
    ASSERT_NE(gm, nullptr);
    int raised = 0;
    gm->OnChangeUserProfile.Subscribe([&] { ++raised; });
    gm->SetProfileFlag(0);  // the current value: still raised
    gm->SetProfileNickname("Mina");
    gm->SetProfileData("Mina", 12);
    // SetProfileData changes nickname and flag together but raises the event once, so three calls
    // give 3 and not 4.
    EXPECT_EQ(raised, 3);
    EXPECT_EQ(gm->GetMyProfileData(), UserInfo("Mina", 12));
    gm->SetEnemyProfile(UserInfo("Rival", 5));
    EXPECT_EQ(raised, 3);
    EXPECT_EQ(gm->GetEnemyProfileData(), UserInfo("Rival", 5));

    // A reloaded scene brings a second manager, which destroys itself; the profiles stay.
    Open(GameManager::SCENE_LOBBY);
    Step();
    EXPECT_EQ(engine->Service<GameManager>(), gm);
    EXPECT_EQ(engine->FindObjectsOfType<GameManager>().size(), 1u);
    EXPECT_EQ(gm->GetMyProfileData(), UserInfo("Mina", 12));
}

TEST_F(GameManagerTest, InvokeRunCountsRealTimeThroughAFrozenGame) {
    Open(GameManager::SCENE_LOBBY);
    int calls = 0;
    engine->Service<GameManager>()->InvokeRun([&] { ++calls; }, 2.0f);
    engine->SetTimeScale(0);
    // The action is due after 2.0 seconds. With the time scale at 0, 1.95 seconds leave it waiting
    // and 0.1 more, 2.05 in all, carry it past the mark.
    RunFor(1.95);
    EXPECT_EQ(calls, 0);
    RunFor(0.1);
    EXPECT_EQ(calls, 1);
    // It also survives a change of screen.
    engine->Service<GameManager>()->InvokeRun([&] { ++calls; }, 1.0f);
    Open(GameManager::SCENE_MULTI);
    RunFor(1.1);
    EXPECT_EQ(calls, 2);
    // Three more seconds show that the action is used up by its call and does not repeat.
    RunFor(3.0);
    EXPECT_EQ(calls, 2);
}

TEST_F(GameManagerTest, ChangeGameStateGoesThroughTheLoadingScreenToItsTarget) {
    struct Case {
        GameState state;
        const char* target;
    };
    Open(GameManager::SCENE_LOBBY);
    for (const Case c :
         {Case{GameState::PlayMulti, GameManager::SCENE_MULTI}, Case{GameState::GameWin, GameManager::SCENE_LOBBY},
          Case{GameState::PlayMulti, GameManager::SCENE_MULTI},
          Case{GameState::GameDefeat, GameManager::SCENE_LOBBY}}) {
        // The state changes within the call, while the scene follows on the next step, first to
        // the loading screen. The target then has two seconds to appear.
        engine->Service<GameManager>()->ChangeGameState(c.state);
        EXPECT_EQ(GameManager::gameState(), c.state);
        Step();
        EXPECT_EQ(engine->activeSceneName(), GameManager::SCENE_LOAD);
        ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == c.target; }, 2.0)) << c.target;
        // The four cases alternate: false once PlayMulti has led into a match, true again after a
        // win or a defeat has led back to the lobby.
        EXPECT_EQ(GameManager::IsFirstMatch(), c.state != GameState::PlayMulti);
    }
}

TEST_F(GameManagerTest, LoadingScreenWithoutATargetLoadsTheLobby) {
    Open(GameManager::SCENE_LOAD);
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOBBY; }, 2.0));
}

// Every value the bar is given, also in the frame whose end hands over to the target.
std::vector<float> BarValuesUntilTargetLoads(GameFixture& f, Engine& engine, VirtualClock& clock) {
    (void)f;
    auto* slider = engine.FindObjectOfType<Slider>();
    std::vector<float> seen;
    // An empty list makes both callers fail on their checks of the values instead of crashing
    // here.
    if (!slider) return seen;
    slider->onValueChanged.Subscribe([&seen](float v) { seen.push_back(v); });
    // The cap is on the clock itself, not counted from the start of this loop. If the target never
    // loads, the loop ends at 5 seconds and the caller sees the wrong active scene.
    while (engine.activeSceneName() == GameManager::SCENE_LOAD && clock.Now() < 5) {
        clock.Advance(1.0 / 60.0);
        engine.Frame();
    }
    return seen;
}

TEST_F(GameManagerTest, LoadingBarClimbsInStepsToPointNineThenTheTargetTakesOver) {
    engine->backgroundLoadSeconds = 0.2;  // a load long enough to show steps
    // The target is static, so it can be named before the loading scene exists.
    LoadMgr::sceneName() = SceneName::MultiGame;
    Open(GameManager::SCENE_LOAD);
    const std::vector<float> seen = BarValuesUntilTargetLoads(*this, *engine, clock);
    EXPECT_EQ(engine->activeSceneName(), GameManager::SCENE_MULTI);
    // Three values or more tell a climb from the single jump of an instant load. The comparison
    // below is strict, so a repeated value fails as well as a falling one.
    ASSERT_GE(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_FLOAT_EQ(seen.back(), 0.9f);
}

TEST_F(GameManagerTest, InstantLoadJumpsStraightToPointNine) {
    LoadMgr::sceneName() = SceneName::MultiGame;
    Open(GameManager::SCENE_LOAD);
    const std::vector<float> seen = BarValuesUntilTargetLoads(*this, *engine, clock);
    EXPECT_EQ(engine->activeSceneName(), GameManager::SCENE_MULTI);
    EXPECT_EQ(seen, std::vector<float>{0.9f});
}

}  // namespace
}  // namespace swerve::test
