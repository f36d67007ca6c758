// The lobby end to end, headless, from a fresh installation: first start, a quick match through
// the loading screen into a match and back, driven by taps on the lobby's own buttons.
#include <gtest/gtest.h>

#include <regex>

#include "ai/AIDifficulty.h"
#include "match/GameCtrl.h"
#include "net/MatchMgr.h"
#include "platform/ui/Image.h"
#include "run/LoadMgr.h"
#include "run/ResourceManager.h"
#include "support/LobbyFixture.h"
#include "ui/FlagImage.h"
#include "ui/ProgressPanel.h"

namespace swerve::test {
namespace {

class LobbyFlowTest : public LobbyFixture {
protected:
    // Plays the match screen that is open to its end as a win and waits for the lobby's first frame.
    void WinTheMatchAndReturn() {
        ASSERT_TRUE(RunUntil([&] { return Game() != nullptr; }, 30)) << "the match screen did not open";
        Step();
        Game()->EndGame(true);
        ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOAD; }, 10));
        ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOBBY; }, 10));
        Step();
    }
};

TEST_F(LobbyFlowTest, FirstStartQuickMatchAndBackToTheLobbyWithTheNewStatistics) {
    OpenLobby();

    // A new player: a generated nickname, stored; the language choice opens; flag 0 is selected.
    const std::string nickname = prefs().GetString(GameManager::SAVESTR_NICKNAME);
    EXPECT_TRUE(std::regex_match(nickname, std::regex("Player0[0-9]{3}"))) << nickname;
    EXPECT_EQ(TextOf("NickDisplay"), nickname);
    EXPECT_EQ(engine->Service<GameManager>()->GetMyProfileData().nickname, nickname);
    EXPECT_TRUE(Shown("LanguagePanel"));
    ASSERT_NE(Lobby().SelectedFlag(), nullptr);
    EXPECT_EQ(Lobby().SelectedFlag()->bgImg->sprite, Lobby().flag_selectBgSprite);
    EXPECT_EQ(prefs().GetInt(GameManager::SAVESTR_FLAG, -1), 0);
    EXPECT_EQ(Must("FlagBtn").GetComponent<Image>()->sprite, engine->Service<ResourceManager>()->GetFlag(0));
    // The first lobby of a run keeps the start panel closed; the play button opens it.
    EXPECT_FALSE(Shown("StartPanel"));
    EXPECT_EQ(EventCount("First_Open"), 1);

    Tap("ConfirmBtn", Named("LanguagePanel"));
    EXPECT_FALSE(Shown("LanguagePanel"));
    Tap("PlayBtn");
    ASSERT_TRUE(Shown("StartPanel"));

    Tap("QuickBtn");
    EXPECT_TRUE(Shown("ProgressPanel"));
    EXPECT_EQ(TextOf("CommaTxt"), ".");
    EXPECT_EQ(EventCount("click_btn_quick"), 1);
    const int waitSec = Find<MatchMgr>().waitSec;
    ASSERT_GT(waitSec, 0);
    RunFor(double(waitSec) - 0.1);
    EXPECT_EQ(engine->activeSceneName(), GameManager::SCENE_LOBBY) << "the AI wait ended early";
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOAD; }, 0.5));
    EXPECT_EQ(GameManager::gameState(), GameState::PlayMulti);
    EXPECT_EQ(LoadMgr::sceneName(), SceneName::MultiGame);

    const int ratingBefore = prefs().GetInt(GameManager::SAVESTR_MULTI_MMR, 100);
    WinTheMatchAndReturn();
    EXPECT_EQ(prefs().GetInt(GameManager::SAVESTR_MULTI_WIN), 1);
    // The results panel sums the match up over the lobby, in the chosen language, until closed.
    ASSERT_TRUE(Shown("ResultPanel"));
    EXPECT_TRUE(Shown("WinTitle"));
    EXPECT_FALSE(Shown("DefeatTitle"));
    EXPECT_EQ(TextOf("WinTitle"), "Victory!");
    EXPECT_EQ(TextOf("Caption", Named("Rating")), "Rating");
    const int ratingAfter = prefs().GetInt(GameManager::SAVESTR_MULTI_MMR, 100);
    EXPECT_GT(ratingAfter, ratingBefore);
    EXPECT_EQ(TextOf("Value", Named("Rating"))
                  .rfind(std::to_string(ratingBefore) + " \u2192 " + std::to_string(ratingAfter), 0),
              0u)
        << TextOf("Value", Named("Rating"));
    EXPECT_EQ(TextOf("Value", Named("Score")), "0");
    // A first win lifts the rating from 100 (Easy) past Easy's top with the early matches' bonus.
    EXPECT_EQ(AIDifficulty::LevelForRating(ratingAfter), Difficulty::Normal);
    EXPECT_EQ(TextOf("Value", Named("NextLevel")), "Normal 3/8");
    EXPECT_FALSE(Must("NewBest", Named("Score")).activeInHierarchy()) << "a score of 0 breaks no record";
    Tap("ResultOkBtn", Named("ResultPanel"));
    EXPECT_FALSE(Shown("ResultPanel"));
    EXPECT_NE(TextOf("MultiWinOrLoseTxt").find("<color=#48cf1c>1</color>"), std::string::npos)
        << TextOf("MultiWinOrLoseTxt");
    EXPECT_TRUE(Shown("StartPanel")) << "on return from a match the start panel opens at once";
    EXPECT_FALSE(Shown("LanguagePanel")) << "only a new player gets the language choice";
    EXPECT_EQ(TextOf("NickDisplay"), nickname);
    EXPECT_EQ(EventCount("First_Match"), 1);

    // A second match in the same run: the first-match event stays at one.
    Tap("QuickBtn");
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOAD; }, waitSec + 1.0));
    WinTheMatchAndReturn();
    EXPECT_EQ(prefs().GetInt(GameManager::SAVESTR_MULTI_WIN), 2);
    EXPECT_TRUE(Shown("ResultPanel")) << "after every match";
    Tap("ResultOkBtn", Named("ResultPanel"));
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    Step();
    EXPECT_FALSE(Shown("ResultPanel")) << "once per match: a lobby opened again without one shows none";
    EXPECT_NE(TextOf("MultiWinOrLoseTxt").find("<color=#48cf1c>2</color>"), std::string::npos);
    EXPECT_EQ(EventCount("First_Match"), 1);
    EXPECT_EQ(EventCount("click_btn_quick"), 2) << "the quick-match event goes with every press of a first run";
}

TEST_F(LobbyFlowTest, PlayAgainStartsTheNextQuickMatchInOnePressOnTheBoostedLevelThePanelNamed) {
    // Hard by the rating (251..500), with two boosted wins still owed.
    prefs().SetInt(GameManager::SAVESTR_MULTI_MMR, 300);
    prefs().SetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT, 2);
    prefs().SetInt(GameManager::SAVESTR_MULTI_SCORE, 30);
    prefs().SetInt(GameManager::SAVESTR_MULTI_COMBO, 5);
    OpenLobby();
    Tap("ConfirmBtn", Named("LanguagePanel"));
    Tap("PlayBtn");
    Tap("QuickBtn");
    ASSERT_TRUE(RunUntil([&] { return Game() != nullptr; }, 30));
    Game()->AddScore(40);
    WinTheMatchAndReturn();
    EXPECT_TRUE(Must("NewBest", Named("Score")).activeInHierarchy()) << "40 beats the best of 30";
    EXPECT_FALSE(Must("NewBest", Named("Combo")).activeInHierarchy()) << "no combo beats 5";
    ASSERT_TRUE(Shown("ResultPanel"));
    ASSERT_EQ(AIDifficulty::LevelForRating(prefs().GetInt(GameManager::SAVESTR_MULTI_MMR)), Difficulty::Hard);
    ASSERT_EQ(prefs().GetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT), 1);
    EXPECT_EQ(TextOf("Value", Named("NextLevel")), "Very Hard \u2013 Hell  5\u20136/8");
    EXPECT_EQ(TextOf("Caption", Named("PlayAgainBtn")), "Play again");
    Tap("PlayAgainBtn", Named("ResultPanel"));
    EXPECT_FALSE(Shown("ResultPanel"));
    EXPECT_TRUE(Shown("ProgressPanel")) << "the quick match's wait, as from the start panel";
    EXPECT_EQ(EventCount("click_btn_quick"), 2);
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOAD; },
                         double(Find<MatchMgr>().waitSec) + 1.0));
    ASSERT_TRUE(RunUntil([&] { return Game() != nullptr; }, 30));
    Step();
    const Difficulty played = AIDifficulty::difficulty();
    EXPECT_TRUE(played == Difficulty::VeryHard || played == Difficulty::Hell) << AIDifficulty::DifficultyName(played);
}

// A run that starts with the match screen on a fresh installation, as `--scene game` does: the
// player has a name in the match, and the lobby after it shows the results alone, not over a
// first run's language panel with a second OK.
TEST_F(LobbyFlowTest, AFirstMatchWithoutALobbyGivesThePlayerANameAndLeadsToTheResultsAlone) {
    ASSERT_EQ(prefs().GetString(GameManager::SAVESTR_NICKNAME, ""), "");
    engine->LoadScene(GameManager::SCENE_MULTI);
    Step();
    const std::string nickname = prefs().GetString(GameManager::SAVESTR_NICKNAME, "");
    EXPECT_TRUE(std::regex_match(nickname, std::regex("Player0[0-9]{3}"))) << nickname;
    EXPECT_EQ(TextOf("Nickname", Named("VsMyProfile")), nickname);
    EXPECT_EQ(TextOf("Nickname", Named("MyProfile")), nickname);
    WinTheMatchAndReturn();
    EXPECT_TRUE(Shown("ResultPanel"));
    EXPECT_FALSE(Shown("LanguagePanel"));
    EXPECT_EQ(TextOf("NickDisplay"), nickname);
}

TEST_F(LobbyFlowTest, RenamingAndPickingAFlagThroughThePanels) {
    OpenLobby();
    Tap("ConfirmBtn", Named("LanguagePanel"));

    Tap("NickEditBtn");
    ASSERT_TRUE(Shown("NicknamePanel"));
    Tap("NickInput");
    EventSystem::FindOrCreate(*engine).TextInput("  Ace  ");
    Step();
    Tap("ConfirmBtn", Named("NicknamePanel"));
    EXPECT_FALSE(Shown("NicknamePanel"));
    EXPECT_EQ(prefs().GetString(GameManager::SAVESTR_NICKNAME), "Ace");
    EXPECT_EQ(TextOf("NickDisplay"), "Ace");

    Tap("FlagBtn");
    ASSERT_TRUE(Shown("FlagPanel"));
    Step();  // the grid lays its buttons out
    const Object& grid = Must("FlagGrid");
    ASSERT_GT(grid.children().size(), 20u);
    const Object& flag19 = *engine->Get(grid.children()[19]);
    Tap(flag19.GetComponent<FlagImage>()->btn->object());
    EXPECT_EQ(prefs().GetInt(GameManager::SAVESTR_FLAG), 19);
    EXPECT_EQ(Lobby().SelectedFlag(), flag19.GetComponent<FlagImage>());
    EXPECT_EQ(flag19.GetComponent<FlagImage>()->bgImg->sprite, Lobby().flag_selectBgSprite);
    const Object& flag0 = *engine->Get(grid.children()[0]);
    EXPECT_EQ(flag0.GetComponent<FlagImage>()->bgImg->sprite, Lobby().flag_bgSprite) << "the old selection is cleared";
    EXPECT_EQ(Must("FlagBtn").GetComponent<Image>()->sprite, engine->Service<ResourceManager>()->GetFlag(19))
        << "the profile's flag follows at once";

    // The next lobby (back from a match) reads both again.
    engine->Service<GameManager>()->ChangeGameState(GameState::GameDefeat);
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOAD; }, 10));
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOBBY; }, 10));
    Step();
    EXPECT_EQ(TextOf("NickDisplay"), "Ace");
    EXPECT_EQ(Lobby().SelectedFlag(), engine->Get(Must("FlagGrid").children()[19])->GetComponent<FlagImage>());
}

}  // namespace
}  // namespace swerve::test
