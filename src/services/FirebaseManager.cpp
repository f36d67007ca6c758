/*
 * Keeps one analytics sender alive across scenes and forwards events to the engine's analytics
 * service, if there is one.
 */
#include "services/FirebaseManager.h"

#include "app/GameManager.h"

namespace swerve {

FirebaseManager* FirebaseManager::instance = nullptr;

void FirebaseManager::Awake() {
    if (instance && instance != this) {
        engine().Destroy(object());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(object());
}

void FirebaseManager::OnDestroy() {
    // A duplicate destroyed in Awake also ends up here; the comparison keeps it from clearing the
    // pointer to the surviving instance.
    if (instance == this) instance = nullptr;
}

void FirebaseManager::SendEventLog(const std::string& eventName) { SendEventLogs(eventName, {}); }

void FirebaseManager::SendEventLogs(const std::string& eventName, const std::vector<EventParameter>& parameters) {
    GameManager* manager = GameManager::GetInstance();
    // Without a GameManager the event is still sent; only a manager in test mode holds it back.
    if (manager && manager->isTestMode) return;
    if (IAnalytics* analytics = engine().services.analytics) analytics->LogEvent(eventName, parameters);
}

}  // namespace swerve
