// The pause panel of a match against the computer: the back key or the pause button stops the
// match where it stands (game time and the match's own waits), resume goes on from there, and
// forfeit ends the match as a defeat recorded as losing it would be.
#include <gtest/gtest.h>

#include <string>

#include "platform/prefs/PrefStore.h"
#include "platform/ui/RectTransform.h"
#include "run/GameManager.h"
#include "support/MatchFixture.h"
#include "ui/GameUICtrl.h"

namespace swerve::test {
namespace {

class PauseTest : public MatchFixture {
protected:
    // A press and release at the centre of a shown object, one frame each.
    void Tap(const char* name) {
        Object* o = nullptr;
        for (RectTransform* rt : engine->FindObjectsOfType<RectTransform>()) {
            if (rt->object().name() == name) o = &rt->object();
        }
        ASSERT_NE(o, nullptr) << name << " is not shown";
        const Vector2 centre = o->GetComponent<RectTransform>()->ScreenRect().center();
        EventSystem& events = EventSystem::FindOrCreate(*engine);
        events.PointerDown(centre);
        Step();
        events.PointerUp(centre);
        Step();
    }
    void PressBack() {
        EventSystem::FindOrCreate(*engine).Back();
        Step();
    }
    bool Shown(const char* name) const {
        Object* o = engine->FindObject(name);
        return o && o->activeInHierarchy();
    }
    bool Fired() const { return Ball() && Ball()->Velocity().SqrMagnitude() > 0; }
};

TEST_F(PauseTest, APauseHoldsTheServeAndResumeGoesOnWhereItStopped) {
    engine->random().InitState(5);
    GameCtrl& game = OpenMatch();
    ASSERT_TRUE(RunUntil([&] { return Ball() != nullptr; }, 10));
    const double created = clock.Now();
    RunFor(0.5);  // a second of the serve's wait is left

    double pausedFor = 0;
    for (bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "the pause button" : "the back key");
        if (byButton) {
            Tap("PauseBtn");
        } else {
            PressBack();
        }
        ASSERT_TRUE(game.IsPaused());
        const double from = clock.Now();
        EXPECT_TRUE(Shown("PausePanel"));
        EXPECT_FALSE(Shown("PauseBtn"));
        EXPECT_EQ(engine->timeScale(), 0.0f);
        RunFor(4.0);  // longer than any wait of the match
        EXPECT_FALSE(Fired()) << "the serve went on behind the panel";
        EXPECT_TRUE(Shown("Ready"));
        EXPECT_FALSE(game.MyRacket()->ControlFlag());
        if (byButton) {
            Tap("ResumeBtn");
        } else {
            PressBack();
        }
        EXPECT_FALSE(game.IsPaused());
        pausedFor += clock.Now() - from;
        EXPECT_FALSE(Shown("PausePanel"));
        EXPECT_TRUE(Shown("PauseBtn"));
        EXPECT_EQ(engine->timeScale(), 1.0f);
    }
    // What was left of the wait, and no more: the two pauses do not count.
    ASSERT_TRUE(RunUntil([&] { return Fired(); }, 5));
    EXPECT_NEAR(clock.Now() - created - pausedFor, 1.5, 6 * kFrame);
    EXPECT_TRUE(game.MyRacket()->ControlFlag());
}

TEST_F(PauseTest, ForfeitEndsTheMatchAsADefeatRecordedAsLosingWouldBe) {
    PrefStore& prefs = engine->prefs();
    prefs.SetInt(GameManager::SAVESTR_FIRST_OPEN, 1);
    prefs.SetInt(GameManager::SAVESTR_MULTI_WIN, 10);
    prefs.SetInt(GameManager::SAVESTR_MULTI_DEFEAT, 6);
    prefs.SetInt(GameManager::SAVESTR_MULTI_MMR, 500);
    prefs.SetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, 3);
    prefs.SetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT, 1);
    engine->random().InitState(7);
    GameManager::lastMatchNetworked() = true;  // the match before this one was online
    GameCtrl& game = OpenMatch();
    ASSERT_TRUE(RunUntil([&] { return Fired(); }, 10));
    RunFor(0.3);  // in the rally

    Tap("PauseBtn");
    ASSERT_TRUE(game.IsPaused());
    Tap("ForfeitBtn");
    EXPECT_TRUE(game.IsEndGame());
    EXPECT_FALSE(game.IsPaused());
    EXPECT_FALSE(Shown("PausePanel"));
    EXPECT_FALSE(Shown("PauseBtn")) << "nothing to pause once the match is over";
    EXPECT_TRUE(Shown("Defeat"));
    ASSERT_FALSE(audio.plays.empty());
    EXPECT_EQ(audio.plays.back().clip.name(), "defeat");
    // Recorded at once, as the last lost point would: one more defeat, the streak gone, 8 % of
    // the rating off, the boost kept, and the defeat event.
    EXPECT_EQ(prefs.GetInt(GameManager::SAVESTR_MULTI_WIN), 10);
    EXPECT_EQ(prefs.GetInt(GameManager::SAVESTR_MULTI_DEFEAT), 7);
    EXPECT_EQ(prefs.GetInt(GameManager::SAVESTR_MULTI_MMR), 460);
    EXPECT_EQ(prefs.GetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK), 0);
    EXPECT_EQ(prefs.GetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT), 1);
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "ver" + engine->Service<GameManager>()->verStr + "_ai_defeat");

    // The back key does nothing more; the lobby follows as after a defeat.
    PressBack();
    EXPECT_FALSE(game.IsPaused());
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOAD; }, 2.0));
    EXPECT_EQ(GameManager::gameState(), GameState::GameDefeat);
    EXPECT_FALSE(GameManager::lastMatchNetworked()) << "the lobby's interstitial is the one after the computer";
    EXPECT_EQ(engine->timeScale(), 1.0f);
    EXPECT_EQ(prefs.GetInt(GameManager::SAVESTR_MULTI_DEFEAT), 7) << "recorded once";
}

}  // namespace
}  // namespace swerve::test
