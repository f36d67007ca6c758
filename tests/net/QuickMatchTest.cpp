// The quick match's wait and the progress panel that shows it: real time against game time,
// cancelling, and the first-run analytics event.
#include <gtest/gtest.h>

#include <vector>

#include "net/MatchMgr.h"
#include "platform/math/Quaternion.h"
#include "support/LobbyFixture.h"
#include "ui/ProgressPanel.h"

namespace swerve::test {
namespace {

class QuickMatchTest : public LobbyFixture {
protected:
    void OpenStartPanel() {
        OpenLobby();
        if (Shown("LanguagePanel")) Tap("ConfirmBtn", Named("LanguagePanel"));
        if (!Shown("StartPanel")) Tap("PlayBtn");
    }
    Quaternion SpinnerRotation() const { return Must("Spinner").localRotation; }
};

TEST_F(QuickMatchTest, TheDotsGrowAndShrinkOnceASecondFromTheOpening) {
    OpenStartPanel();
    Find<MatchMgr>().waitSec = 10;  // long enough to watch the dots
    Tap("QuickBtn");
    // Sampled half-way through each second, so a frame's rounding of the waits does not matter.
    const char* expected[] = {".", "..", ".", "", ".", ".."};
    RunFor(0.5);
    for (const char* dots : expected) {
        EXPECT_EQ(TextOf("CommaTxt"), dots);
        RunFor(1.0);
    }
}

TEST_F(QuickMatchTest, ReopeningThePanelRestartsTheDotsAndTheSpinnersSwing) {
    OpenStartPanel();
    Tap("QuickBtn");
    RunFor(1.5);
    ASSERT_EQ(TextOf("CommaTxt"), "..");
    Tap("CancelBtn", Named("ProgressPanel"));
    EXPECT_FALSE(Shown("ProgressPanel"));
    Tap("QuickBtn");
    EXPECT_EQ(TextOf("CommaTxt"), ".");

    // Freshly opened, the spinner starts slow and reaches its peak turn about a second later.
    const float speed = Find<ProgressPanel>().speed;
    Quaternion before = SpinnerRotation();
    Step();
    EXPECT_LT(Quaternion::Angle(before, SpinnerRotation()), speed * 0.1f);
    RunFor(0.95);
    before = SpinnerRotation();
    Step();
    EXPECT_NEAR(Quaternion::Angle(before, SpinnerRotation()), speed, speed * 0.1f);
}

TEST_F(QuickMatchTest, AtTimeScaleZeroTheSpinnerTurnsEvenlyAndTheWaitStillEnds) {
    OpenStartPanel();
    Tap("QuickBtn");
    RunFor(0.4);
    engine->SetTimeScale(0);
    std::vector<float> turns;
    for (int i = 0; i < 5; ++i) {
        const Quaternion before = SpinnerRotation();
        Step();
        turns.push_back(Quaternion::Angle(before, SpinnerRotation()));
    }
    for (float turn : turns) EXPECT_NEAR(turn, turns.front(), 0.01f) << "the swing stands still with game time";
    EXPECT_GT(turns.front(), 0.0f);
    RunFor(0.8);
    EXPECT_EQ(TextOf("CommaTxt"), "..") << "the dots count real time";
    // The wait counts real time too: the match begins although the game is frozen.
    ASSERT_TRUE(
        RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOAD; }, Find<MatchMgr>().waitSec));
}

TEST_F(QuickMatchTest, CancellingBeforeTheWaitRunsOutStaysInTheLobby) {
    OpenStartPanel();
    MatchMgr& matchMgr = Find<MatchMgr>();
    Tap("QuickBtn");
    ASSERT_TRUE(matchMgr.IsAIWaitRunning());
    RunFor(matchMgr.waitSec * 0.5);
    Tap("CancelBtn", Named("ProgressPanel"));
    EXPECT_FALSE(Shown("ProgressPanel"));
    EXPECT_FALSE(matchMgr.IsAIWaitRunning());
    RunFor(matchMgr.waitSec * 2.0);
    EXPECT_EQ(engine->activeSceneName(), GameManager::SCENE_LOBBY);
    EXPECT_FALSE(matchMgr.isMatchWait);
}

TEST_F(QuickMatchTest, TheQuickMatchEventGoesOnlyWhileTheGameHasNeverBeenQuit) {
    const struct {
        const char* name;
        int firstOpen;
        bool testMode;
        int events;
    } cases[] = {
        {"first run", 0, false, 1},
        {"a later run", 1, false, 0},
        {"test mode", 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analytics.events.clear();
        prefs().SetInt(GameManager::SAVESTR_FIRST_OPEN, c.firstOpen);
        OpenStartPanel();
        engine->Service<GameManager>()->isTestMode = c.testMode;
        Tap("QuickBtn");
        EXPECT_EQ(EventCount("click_btn_quick"), c.events);
        Tap("CancelBtn", Named("ProgressPanel"));
    }
}

// With no room server to reach, a room button ends on the notice line, with nothing under way.
TEST_F(QuickMatchTest, RoomButtonsWithoutAServerEndOnTheUnreachableNotice) {
    OpenStartPanel();
    Tap("FriendBtn");
    ASSERT_TRUE(Shown("FriendPanel"));
    Tap("CreateRoomBtn");
    RunFor(0.5);
    const MatchMgr& matchMgr = Find<MatchMgr>();
    EXPECT_EQ(matchMgr.matchState, MatchState::CreatePrivateRoom);
    EXPECT_EQ(TextOf("ErrNoticeTxt"), matchMgr.MatchmakingText("NOTICE_SERVER_UNREACHABLE"));
    EXPECT_FALSE(Shown("ProgressPanel")) << "nothing is under way";
    EXPECT_FALSE(Shown("RoomCodePanel"));

    Tap("JoinRoomBtn");
    ASSERT_TRUE(Shown("JoinRoomPanel"));
    Tap("ConfirmBtn", Named("JoinRoomPanel"));
    EXPECT_EQ(matchMgr.matchState, MatchState::JoinPrivateRoom);
    EXPECT_EQ(engine->activeSceneName(), GameManager::SCENE_LOBBY);
}

}  // namespace
}  // namespace swerve::test
