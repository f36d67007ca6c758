/*
 * Keeps one manager alive across scene loads and turns each game state into a scene change that
 * goes through the loading scene. Awake either claims the engine's service slot or destroys its
 * own object, and the other engine callbacks act only for the manager in that slot. Game state and
 * the last-match flag are kept in the engine's state, so the static accessors need no manager
 * instance. Profile setters raise one event after the stored profile has changed.
 */
#include "run/GameManager.h"

#include "platform/prefs/PrefStore.h"
#include "run/LoadMgr.h"
#include "run/PlayerCloud.h"

namespace swerve {

namespace {

struct GameManagerRun {
    GameState gameState = GameState::PlayMulti;
    bool lastMatchNetworked = false;
};

}  // namespace

GameState& GameManager::gameState() { return Engine::Current().State<GameManagerRun>().gameState; }

bool& GameManager::lastMatchNetworked() { return Engine::Current().State<GameManagerRun>().lastMatchNetworked; }

void GameManager::Awake() {
    const GameManager* instance = engine().Service<GameManager>();
    if (instance && instance != this) {
        // A copy that came with a reloaded scene: the first manager keeps its state.
        engine().Destroy(object());
        return;
    }
    engine().Provide<GameManager>(this);
    // The engine's switch can only turn test mode on; when it is off, the value from the build or
    // the scene stands.
    if (engine().State<ForcedTestMode>().on) isTestMode = true;
    engine().State<GameManagerRun>().gameState = GameState::PlayMulti;
    engine().DontDestroyOnLoad(object());
}

void GameManager::Start() {
    if (engine().Service<GameManager>() != this) return;
    engine().device.multiTouchEnabled = false;
    engine().device.neverSleep = true;
    engine().targetFrameRate = 60;
    // The flag is written only at quit, so a run that ends without that notification leaves the
    // next one counting as a first open too.
    if (IsFirstOpen()) {
        if (PlayerCloud* playerCloud = engine().Service<PlayerCloud>())
            playerCloud->SendEventLog("ver" + verStr + "_First_Open");
    }
}

void GameManager::OnDestroy() {
    // A destroyed duplicate must not empty the slot that the living manager holds.
    if (engine().Service<GameManager>() == this) engine().Provide<GameManager>(nullptr);
}

void GameManager::OnApplicationQuit() {
    if (engine().Service<GameManager>() != this) return;
    engine().prefs().SetInt(SAVESTR_FIRST_OPEN, 1);
}

bool GameManager::IsFirstOpen() { return Engine::Current().prefs().GetInt(SAVESTR_FIRST_OPEN, 0) == 0; }

bool GameManager::IsFirstMatch() {
    // IsFirstOpen stays true for the whole first run, so this holds after any match finished in
    // it.
    return IsFirstOpen() && (gameState() == GameState::GameWin || gameState() == GameState::GameDefeat);
}

void GameManager::ChangeGameState(GameState empGameState) {
    // Set before the load, because components of the new scene choose by it: InterstitialAd::Start
    // requests an ad only on GameDefeat.
    gameState() = empGameState;
    switch (empGameState) {
        case GameState::PlayMulti: LoadScene(SceneName::MultiGame); break;
        case GameState::GameWin:
        case GameState::GameDefeat: LoadScene(SceneName::Lobby); break;
    }
}

void GameManager::LoadScene(SceneName sceneName) {
    // The engine is asked only for the loading scene; the real target has to be left in LoadMgr
    // first.
    LoadMgr::sceneName() = sceneName;
    engine().LoadScene(SCENE_LOAD);
}

void GameManager::SetProfileNickname(std::string nickname) {
    myUserInfo.nickname = std::move(nickname);
    OnChangeUserProfile.Invoke();
}

void GameManager::SetProfileFlag(int flagIdx) {
    myUserInfo.flagIdx = flagIdx;
    OnChangeUserProfile.Invoke();
}

void GameManager::SetProfileData(std::string nickname, int flagIdx) {
    myUserInfo.nickname = std::move(nickname);
    myUserInfo.flagIdx = flagIdx;
    // Raised once, after both fields, so no listener sees the new nickname beside the old flag.
    OnChangeUserProfile.Invoke();
}

void GameManager::InvokeRun(std::function<void()> action, float time) {
    StartSequence(InvokeRunSequence(std::move(action), time));
}

Sequence GameManager::InvokeRunSequence(std::function<void()> action, float time) {
    co_await WaitRealtime(time);
    if (action) action();
}

}  // namespace swerve
