// GameManager: the one component that lives for the whole run. It holds what more than one screen
// needs (game state, the two profiles, the version label and test mode), the start-up settings,
// first-run detection, every screen change through the loading screen, and a delayed action that
// runs on real time. The run's one manager is provided to the engine: engine().Service<GameManager>().
#pragma once

#include <functional>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "run/GameTypes.h"

namespace swerve {

class GameManager : public ComponentT<GameManager> {
public:
    static constexpr const char* SCENE_LOBBY = "01. LobbyScene";
    static constexpr const char* SCENE_LOAD = "02. LoadScene";
    static constexpr const char* SCENE_MULTI = "03. GameScene";

    static constexpr const char* SAVESTR_FIRST_OPEN = "FirstOpen";
    static constexpr const char* SAVESTR_NICKNAME = "Nickname";
    static constexpr const char* SAVESTR_FLAG = "FlagIdx";
    static constexpr const char* SAVESTR_LANGUAGE = "Language";
    static constexpr const char* SAVESTR_MULTI_SCORE = "BestMultiScore";
    static constexpr const char* SAVESTR_MULTI_PLAYTIME = "BestMultiPlayTime";
    static constexpr const char* SAVESTR_MULTI_COMBO = "BestMultiCombo";
    static constexpr const char* SAVESTR_MULTI_WIN = "WinCnt";
    static constexpr const char* SAVESTR_MULTI_DEFEAT = "DefeatCnt";
    static constexpr const char* SAVESTR_MULTI_MMR = "MMR";
    static constexpr const char* SAVESTR_MULTI_WINNING_STREAK = "WinStreak";
    static constexpr const char* SAVESTR_MULTI_DIFFICULTY_BOOST_CNT = "AIBoostCnt";
    static constexpr const char* SAVESTR_IS_REVIEW = "IsReview";

    // Build settings (CMake: SWERVE_TEST_MODE, SWERVE_VERSION_LABEL); a scene may override them.
    bool isTestMode = SWERVE_TEST_MODE != 0;
    // The game's --test-mode, set on the engine before the first scene: a normal build that runs
    // as a test build.
    struct ForcedTestMode {
        bool on = false;
    };
    std::string verStr = SWERVE_VERSION_LABEL;

    // The current engine's game state, for its whole run.
    static GameState& gameState();
    // Whether the match that ended last (won, lost or broken off) was a networked one: the lobby
    // that follows a defeat fits its interstitial to the kind of match just lost.
    static bool& lastMatchNetworked();
    Event<> OnChangeUserProfile;

    // True until the application has once quit through the quit notification.
    static bool IsFirstOpen();
    static bool IsFirstMatch();

    void ChangeGameState(GameState empGameState);

    void SetProfileNickname(std::string nickname);
    void SetProfileFlag(int flagIdx);
    void SetProfileData(std::string nickname, int flagIdx);
    UserInfo GetMyProfileData() const { return myUserInfo; }
    void SetEnemyProfile(UserInfo userInfo) {
        enemyUserInfo = std::move(userInfo);
        hasEnemyProfile = true;
    }
    UserInfo GetEnemyProfileData() const { return enemyUserInfo; }
    // Whether the opponent's profile has arrived since matchmaking last began (the lobby forgets
    // it), so that a networked match never shows the profile of an earlier opponent.
    bool HasEnemyProfile() const { return hasEnemyProfile; }
    void ForgetEnemyProfile() { hasEnemyProfile = false; }
    // A notice for the lobby to show when it opens (a key of the matchmaking texts), or empty.
    std::string lobbyNotice;

    // Runs action once after `time` seconds of real time, through pauses and screen changes.
    void InvokeRun(std::function<void()> action, float time);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    void LoadScene(SceneName sceneName);
    Sequence InvokeRunSequence(std::function<void()> action, float time);

    UserInfo myUserInfo;
    UserInfo enemyUserInfo;
    bool hasEnemyProfile = false;
};

}  // namespace swerve
