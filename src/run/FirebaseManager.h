// FirebaseManager: the player's cloud copy of the match counters and the analytics events.
// A single instance for the run; a later copy destroys its own object. Event names are built by
// the callers ("ver" + verStr + "_" + name); nothing is sent in test mode.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/services/Analytics.h"

namespace swerve {

class FirebaseManager : public ComponentT<FirebaseManager> {
public:
    static constexpr const char* EVENT_AI_WIN = "ai_win";
    static constexpr const char* EVENT_AI_DEFEAT = "ai_defeat";

    // The current engine's, or null.
    static FirebaseManager* GetInstance();

    // True when nobody is signed in to the online account; cloud reads and writes are skipped then.
    bool IsSignOut() const;
    std::string UID() const;
    // The JSON text of the last upload.
    const std::string& json() const { return json_; }

    // Writes the player's five counters to users/<uid>/save, replacing what was there.
    void UploadDataToDB();

    void SendEventLog(const std::string& eventName);
    void SendEventLogs(const std::string& eventName, const std::vector<EventParameter>& parameters);

    void Awake() override;
    void OnDestroy() override;

private:
    std::string json_;
};

}  // namespace swerve
