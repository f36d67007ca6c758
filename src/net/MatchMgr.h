// MatchMgr: takes the player from the lobby into a match. The quick match needs no connection:
// it shows the progress panel, waits waitSec seconds of real time and starts a match against the
// computer through the game manager (the loading screen, then the match screen). Cancelling
// before that hides the panel and stops the wait.
//
// Rooms go through this engine's room client. A private room has a four-digit name that its
// creator reads out from the code panel and a friend types in; a random room is joined if one is
// open, else created, and its creator waits RANDOM_WAIT_SECONDS for someone before the computer
// steps in. Once the room is full both devices exchange profiles and load the match screen.
// Every failure ends on the notice line with the language's text.
#pragma once

#include "locale/LanguageSetting.h"

#include <map>
#include <string>
#include <string_view>

#include "net/MatchState.h"
#include "platform/core/Engine.h"
#include "platform/net/RoomCallbacks.h"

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

class MatchMgr : public ComponentT<MatchMgr, LanguageSetting::MatchmakingNotices>,
                 public MatchMgrTuning,
                 public net::RoomCallbacks {
public:
    // Long enough for a second player who presses the button a little later to find the room;
    // the progress panel says how long.
    static constexpr int RANDOM_WAIT_SECONDS = 20;
    // A drawn private name already in use is drawn again this many times before the notice.
    static constexpr int MAX_NAME_TRIES = 5;
    using Tuning = MatchMgrTuning;
    const Tuning& tuning() const { return *this; }
    void SetTuning(const Tuning& t) { static_cast<Tuning&>(*this) = t; }

    // ---- editor values ----
    Ref<LobbyUICtrl> lobbyUiCtrl;   // its notice line shows matchmaking's notices
    Ref<Text> roomCodeTxt;          // the private room's name, for the room flows
    Ref<InputField> roomCodeInput;  // where a friend types a room's name, for the room flows
    ObjectHandle progressPanel;     // shown while a request is under way
    ObjectHandle roomCodePanel;     // shows the private room's name to its creator
    Ref<Text> progressTxt;          // the random room's wait, on the progress panel
    // Shown by the buttons that need online play until it exists.
    std::string onlineUnavailableNotice = "Online play is not available yet";  // replaced by the language's own text
    void SetOnlineUnavailableNotice(std::string text) override { onlineUnavailableNotice = std::move(text); }
    // The texts of LanguageSetting::MATCHMAKING_KEYS in the lobby's language; until one arrives,
    // its key.
    void SetMatchmakingText(std::string_view key, std::string text) override {
        texts[std::string(key)] = std::move(text);
    }
    std::string MatchmakingText(std::string_view key) const {
        auto it = texts.find(key);
        return it != texts.end() ? it->second : std::string(key);
    }

    // ---- state ----
    bool isMatchWait = false;  // the AI wait has run out; never reset while this lobby lives
    bool isPrivateRoom = false;
    // Given to the room service, whose rooms are per version: players of different builds never
    // meet. The build's own version unless a test sets another.
    std::string gameVersion = SWERVE_GAME_VERSION;
    MatchState matchState = MatchState::CreateRandRoom;

    // The quick match: progress panel, the analytics event on a first run, then the AI wait.
    void OnJoinAI();
    // Cancels the quick match: hides the panel and stops the AI wait if one was started.
    void OnLeaveAI();
    // The friend and random buttons: shows the progress panel, stores the purpose and connects;
    // the purpose runs once connected.
    void ConnectServerAndBehavior(MatchStateBtn& matchStateBtn);
    void DisconnectServer();
    void CreateRandomRoom();
    void JoinRandomRoom();
    void CreatePrivateRoom();
    void JoinPrivateRoom();
    // Cancel from the progress or code panel: out of the room, or off the server, as the flow needs.
    void LeaveRoom();

    void RPCStartGame();
    void RPCSetProfile(const std::string& nickname, int32_t flagIdx);
    // The other player's profile, checked, kept for the match screen. A profile that comes after
    // the switch to the match screen reaches it through the screen's own view of the same id.
    static void TakeEnemyProfile(const std::string& nickname, int32_t flagIdx);
    static std::string GetRandRoomName(int drawn);  // "0007" for 7

    bool IsAIWaitRunning() const;
    // The notice for a failed room operation's code, in the lobby's language.
    std::string NoticeFor(int32_t code, const std::string& message) const;

    // ---- room callbacks ----
    void OnConnected() override;
    void OnDisconnected(net::DisconnectCause cause) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(int32_t code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(int32_t code, const std::string& message) override;
    void OnJoinRandomFailed(int32_t code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnPlayerEnteredRoom(const net::NetPlayer& player) override;
    void OnPlayerLeftRoom(const net::NetPlayer& player) override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    Sequence MatchAIWait(int seconds);
    void SetActiveProgress(bool flag);
    void Notice(const std::string& text);
    void OnLoadScene();

    int nameTries = 0;
    bool starting = false;  // the room is full and the match screen is on its way
    SequenceHandle matchAISequence;
    std::map<std::string, std::string, std::less<>> texts;
};

}  // namespace swerve
