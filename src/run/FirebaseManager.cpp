#include "run/FirebaseManager.h"

#include "run/GameManager.h"
#include "platform/prefs/PrefStore.h"

namespace swerve {

FirebaseManager* FirebaseManager::GetInstance() {
    return Engine::HasCurrent() ? Engine::Current().State<RunInstance<FirebaseManager>>().instance : nullptr;
}

void FirebaseManager::Awake() {
    FirebaseManager*& instance = engine().State<RunInstance<FirebaseManager>>().instance;
    if (instance && instance != this) {
        engine().Destroy(object());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(object());
}

void FirebaseManager::OnDestroy() {
    FirebaseManager*& instance = engine().State<RunInstance<FirebaseManager>>().instance;
    if (instance == this) instance = nullptr;
}

bool FirebaseManager::IsSignOut() const { return UID().empty(); }

std::string FirebaseManager::UID() const {
    const IAuthService* auth = engine().services.auth;
    return auth ? auth->CurrentUserId() : std::string();
}

void FirebaseManager::UploadDataToDB() {
    if (IsSignOut()) return;
    const PrefStore& prefs = engine().prefs();
    json_ = "{\"winCnt\":" + std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_WIN, 0)) +
            ",\"defeatCnt\":" + std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_DEFEAT, 0)) +
            ",\"mmr\":" + std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_MMR, 100)) +
            ",\"winningStreak\":" + std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, 0)) +
            ",\"difficBoost\":" + std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_DFFICT_BOOST_CNT, 0)) + "}";
    if (ICloudDatabase* db = engine().services.database) db->SetRawJsonValue("users/" + UID() + "/save", json_);
}

void FirebaseManager::SendEventLog(const std::string& eventName) { SendEventLogs(eventName, {}); }

void FirebaseManager::SendEventLogs(const std::string& eventName, const std::vector<EventParameter>& parameters) {
    GameManager* manager = GameManager::GetInstance();
    if (manager && manager->isTestMode) return;
    if (IAnalytics* analytics = engine().services.analytics) analytics->LogEvent(eventName, parameters);
}

}  // namespace swerve
