// The steering hint of a player's first match: on through the first serve's hold, gone with the
// first touch or the serve, never in a later round or once a match has been finished.
#include <gtest/gtest.h>

#include "platform/prefs/PrefStore.h"
#include "racket/DragHint.h"
#include "run/GameManager.h"
#include "support/MatchFixture.h"
#include "ui/GameUICtrl.h"

namespace swerve::test {
namespace {

class DragHintTest : public MatchFixture {
protected:
    DragHint& Hint() { return *engine->FindObjectOfType<DragHint>(); }
    bool Ready() {
        const GameUICtrl* ui = engine->FindObjectOfType<GameUICtrl>();
        const Object* ready = ui ? engine->Get(ui->readyObj) : nullptr;
        return ready && ready->activeInHierarchy();
    }
    // Runs to the next time the ready sign shows; false if it does not within the time.
    bool ToNextHold() {
        if (!RunUntil([&] { return !Ready(); }, 30)) return false;
        return RunUntil([&] { return Ready(); }, 30);
    }
};

TEST_F(DragHintTest, AFirstMatchShowsItThroughTheFirstServeOnly) {
    OpenMatch();
    ASSERT_TRUE(RunUntil([&] { return Ready(); }, 10));
    Step();
    EXPECT_TRUE(Hint().Showing());
    ASSERT_TRUE(RunUntil([&] { return !Ready(); }, 5));
    Step();
    EXPECT_FALSE(Hint().Showing()) << "the serve is fired";
    ASSERT_TRUE(ToNextHold());
    Step();
    EXPECT_FALSE(Hint().Showing()) << "a later round";
}

TEST_F(DragHintTest, TheFirstTouchEndsIt) {
    OpenMatch();
    ASSERT_TRUE(RunUntil([&] { return Ready(); }, 10));
    Step();
    ASSERT_TRUE(Hint().Showing());
    finger.Down(Vector2(540, 600));
    Step();
    Step();
    EXPECT_FALSE(Hint().Showing());
    finger.Up();
}

TEST_F(DragHintTest, APlayerWhoHasFinishedAMatchNeverSeesIt) {
    for (const char* key : {GameManager::SAVESTR_MULTI_WIN, GameManager::SAVESTR_MULTI_DEFEAT}) {
        SCOPED_TRACE(key);
        engine->prefs().DeleteKey(GameManager::SAVESTR_MULTI_WIN);
        engine->prefs().DeleteKey(GameManager::SAVESTR_MULTI_DEFEAT);
        engine->prefs().SetInt(key, 1);
        OpenMatch();
        ASSERT_TRUE(RunUntil([&] { return Ready(); }, 10));
        Step();
        EXPECT_FALSE(Hint().Showing());
    }
}

}  // namespace
}  // namespace swerve::test
