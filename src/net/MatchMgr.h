// MatchMgr: takes the player from the lobby into a match. The quick match needs no connection:
// it shows the progress panel, waits waitSec seconds of real time and starts a match against the
// computer through the game manager (the loading screen, then the match screen). Cancelling
// before that hides the panel and stops the wait.
//
// Rooms (a friend's private room, a random room) arrive with online play. Until then a button
// that would connect shows a notice on the lobby's notice line instead, and the device is never
// in a room, so every match is against the computer.
#pragma once

#include "locale/LanguageSetting.h"

#include <map>
#include <string>
#include <string_view>

#include "net/MatchState.h"
#include "platform/core/Engine.h"

namespace swerve {

class InputField;
class LobbyUICtrl;
class MatchStateBtn;
class Text;

// The matchmaking's editor value from the lobby tuning table (row "matchMgr.waitSec").
struct MatchMgrTuning {
    int waitSec = 3;  // the AI wait, seconds of real time

    template <typename Visit>
    static void Fields(Visit&& visit) {
        visit("waitSec", &MatchMgrTuning::waitSec);
    }
    friend bool operator==(const MatchMgrTuning&, const MatchMgrTuning&) = default;
};

class MatchMgr : public ComponentT<MatchMgr, LanguageSetting::MatchmakingNotices>, public MatchMgrTuning {
public:
    using Tuning = MatchMgrTuning;
    const Tuning& tuning() const { return *this; }
    void SetTuning(const Tuning& t) { static_cast<Tuning&>(*this) = t; }

    // ---- editor values ----
    Ref<LobbyUICtrl> lobbyUiCtrl;  // its notice line shows matchmaking's notices
    Ref<Text> roomCodeTxt;         // the private room's name, for the room flows
    Ref<InputField> roomCodeInput;  // where a friend types a room's name, for the room flows
    ObjectHandle progressPanel;    // shown while a request is under way
    ObjectHandle roomCodePanel;    // shows the private room's name to its creator
    // Shown by the buttons that need online play until it exists.
    std::string onlineUnavailableNotice = "Online play is not available yet";  // replaced by the language's own text
    void SetOnlineUnavailableNotice(std::string text) override { onlineUnavailableNotice = std::move(text); }
    // The texts of LanguageSetting::MATCHMAKING_KEYS in the lobby's language; until one arrives,
    // its key.
    void SetMatchmakingText(std::string_view key, std::string text) override { texts[std::string(key)] = std::move(text); }
    std::string MatchmakingText(std::string_view key) const {
        auto it = texts.find(key);
        return it != texts.end() ? it->second : std::string(key);
    }

    // ---- state ----
    bool isMatchWait = false;  // the AI wait has run out; never reset while this lobby lives
    bool isPrivateRoom = false;
    std::string gameVersion;  // given to the room service; nothing assigns it
    MatchState matchState = MatchState::CreateRandRoom;

    // The quick match: progress panel, the analytics event on a first run, then the AI wait.
    void OnJoinAI();
    // Cancels the quick match: hides the panel and stops the AI wait if one was started.
    void OnLeaveAI();
    // The friend and random buttons. Stores the purpose; with no room service in this build the
    // request ends at once with the notice.
    void ConnectServerAndBehavior(MatchStateBtn& matchStateBtn);

    bool IsAIWaitRunning() const;

    void RemapReferences(const CloneMap& map) override;

private:
    Sequence MatchAIWait();
    void SetActiveProgress(bool flag);

    SequenceHandle matchAISequence;
    std::map<std::string, std::string, std::less<>> texts;
};

}  // namespace swerve
