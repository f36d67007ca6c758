#include "net/MatchMgr.h"

#include <cstdio>

#include "net/MatchStateBtn.h"
#include "net/RemoteValues.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "protocol/GameCallTable.h"
#include "protocol/Messages.h"
#include "run/GameManager.h"
#include "run/PlayerCloud.h"
#include "run/ResourceManager.h"
#include "ui/LobbyUICtrl.h"

namespace swerve {

void MatchMgr::SetActiveProgress(bool flag) {
    if (Object* panel = engine().Get(progressPanel)) panel->SetActive(flag);
}

void MatchMgr::OnJoinAI() {
    SetActiveProgress(true);
    if (GameManager::IsFirstOpen()) {
        GameManager* gm = engine().Service<GameManager>();
        PlayerCloud* playerCloud = engine().Service<PlayerCloud>();
        if (gm && playerCloud) playerCloud->SendEventLog("ver" + gm->verStr + "_click_btn_quick");
    }
    // One handle is kept: a second wait replaces it (the panel covers the button meanwhile).
    matchAISequence = StartSequence(MatchAIWait(waitSec));
}

void MatchMgr::OnLeaveAI() {
    SetActiveProgress(false);
    StopSequence(matchAISequence);
    if (Text* t = progressTxt.Get()) t->text = "";
}

bool MatchMgr::IsAIWaitRunning() const { return engine().IsRunning(matchAISequence); }

Sequence MatchMgr::MatchAIWait(int seconds) {
    co_await WaitRealtime(double(seconds));
    isMatchWait = true;
    net::RoomClient& client = net::RoomClient::Of(engine());
    // Alone in a random room: leave it first; the match against the computer follows the leave.
    if (client.InRoom()) {
        client.LeaveRoom();
        co_return;
    }
    if (GameManager* gm = engine().Service<GameManager>()) gm->ChangeGameState(GameState::PlayMulti);
}

// ---- rooms ----------------------------------------------------------------------------------

void MatchMgr::Awake() { net::RoomClient::Of(engine()).AddListener(*this, this); }

void MatchMgr::Start() {
    net::RoomClient& client = net::RoomClient::Of(engine());
    // Back from a networked match: the room is over.
    if (client.IsConnected()) client.Disconnect();
    client.gameVersion = gameVersion;
    if (GameManager* gm = engine().Service<GameManager>()) {
        gm->ForgetEnemyProfile();
        if (!gm->lobbyNotice.empty()) {
            Notice(MatchmakingText(gm->lobbyNotice));
            gm->lobbyNotice.clear();
        }
    }
    if (auto* view = object().GetComponent<net::NetView>()) {
        view->Bind("RPCStartGame", this, &MatchMgr::RPCStartGame);
        view->Bind("RPCSetProfile", this, &MatchMgr::RPCSetProfile);
    }
}

void MatchMgr::OnDestroy() { net::RoomClient::Of(engine()).RemoveListener(*this); }

void MatchMgr::Notice(const std::string& text) {
    if (LobbyUICtrl* lobby = lobbyUiCtrl.Get()) lobby->NoticeErr(text);
}

// The remainder and the zero padding keep the name at four digits: 42 gives "0042", and 10000
// wraps to "0000".
std::string MatchMgr::GetRandRoomName(int drawn) {
    char name[8];
    std::snprintf(name, sizeof name, "%04d", drawn % 10000);
    return name;
}

std::string MatchMgr::NoticeFor(int32_t code, const std::string& message) const {
    switch (code) {
        case net::code::kNoSuchRoom: return MatchmakingText("NOTICE_ROOM_NOT_FOUND");
        case net::code::kFull: return MatchmakingText("NOTICE_ROOM_FULL");
        case net::code::kClosed: return MatchmakingText("NOTICE_ROOM_CLOSED");
        case net::code::kNameInUse: return MatchmakingText("NOTICE_ROOM_CODE_TAKEN");
        case net::code::kRateLimited: return MatchmakingText("NOTICE_TOO_MANY_TRIES");
        default: return std::to_string(code) + " - " + message;
    }
}

void MatchMgr::ConnectServerAndBehavior(MatchStateBtn& matchStateBtn) {
#ifdef __EMSCRIPTEN__
    if (!net::RoomClient::Of(engine()).HasServer()) {
        // A page reaches a room server only through a WebSocket address it was given: without
        // one the player is told so instead.
        matchState = matchStateBtn.matchState;
        if (LobbyUICtrl* lobby = lobbyUiCtrl.Get()) lobby->NoticeErr(onlineUnavailableNotice);
        return;
    }
#endif
    SetActiveProgress(true);
    matchState = matchStateBtn.matchState;
    nameTries = 0;
    net::RoomClient& client = net::RoomClient::Of(engine());
    if (client.IsReady() && !client.InRoom()) {
        // Still connected from an earlier try: go on from there instead of a round trip.
        OnConnected();
        return;
    }
    if (client.IsConnected()) {
        client.Disconnect();
        return;
    }
    if (!client.Connect()) {
        SetActiveProgress(false);
        Notice(MatchmakingText("NOTICE_SERVER_UNREACHABLE"));
    }
}

void MatchMgr::DisconnectServer() { net::RoomClient::Of(engine()).Disconnect(); }

void MatchMgr::OnConnected() {
    switch (matchState) {
        case MatchState::JoinPrivateRoom: JoinPrivateRoom(); break;
        case MatchState::CreatePrivateRoom: CreatePrivateRoom(); break;
        case MatchState::JoinRandRoom: JoinRandomRoom(); break;
        case MatchState::CreateRandRoom: CreateRandomRoom(); break;
    }
}

void MatchMgr::OnDisconnected(net::DisconnectCause cause) {
    SetActiveProgress(false);
    if (Object* panel = engine().Get(roomCodePanel)) panel->SetActive(false);
    // A wait left running would find no room when it ends and start a match against the computer
    // after the connection was lost.
    StopSequence(matchAISequence);
    if (cause == net::DisconnectCause::ConnectTimeout) Notice(MatchmakingText("NOTICE_SERVER_UNREACHABLE"));
    else if (cause != net::DisconnectCause::ByClient) Notice(MatchmakingText("NOTICE_CONNECTION_LOST"));
}

void MatchMgr::CreateRandomRoom() {
    SetActiveProgress(true);
    // OnCreatedRoom and OnLeftRoom branch on this flag, so it must be right before the room is
    // requested.
    isPrivateRoom = false;
    net::RoomOptions options;
    options.maxPlayers = 2;
    net::RoomClient::Of(engine()).CreateRoom(GetRandRoomName(engine().random().Range(0, 10000)), options);
}

void MatchMgr::JoinRandomRoom() {
    net::RoomClient& client = net::RoomClient::Of(engine());
    if (client.InRoom()) return;
    // The panel follows the return value, so a request that is refused at once does not leave the
    // progress showing.
    SetActiveProgress(client.JoinRandomRoom());
}

void MatchMgr::CreatePrivateRoom() {
    SetActiveProgress(true);
    isPrivateRoom = true;
    net::RoomOptions options;
    options.maxPlayers = 2;
    // Kept out of sight; the other player gets in by typing the room's name, which OnCreatedRoom
    // shows as the code.
    options.isVisible = false;
    net::RoomClient::Of(engine()).CreateRoom(GetRandRoomName(engine().random().Range(0, 10000)), options);
}

void MatchMgr::JoinPrivateRoom() {
    net::RoomClient& client = net::RoomClient::Of(engine());
    const InputField* field = roomCodeInput.Get();
    // With no code to join by, the connection opened for this attempt is given up.
    if (client.InRoom() || !field || field->text().empty()) {
        DisconnectServer();
        return;
    }
    SetActiveProgress(client.JoinRoom(field->text()));
}

void MatchMgr::LeaveRoom() {
    net::RoomClient& client = net::RoomClient::Of(engine());
    // Stopped before leaving, so the wait cannot run out midway and turn a cancel into a match
    // against the computer. After a random room the connection stays open, and the next press goes
    // on from it.
    StopSequence(matchAISequence);
    if (Text* t = progressTxt.Get()) t->text = "";
    if (client.InRoom()) {
        client.LeaveRoom();
    } else if (client.IsConnected()) {
        client.Disconnect();
    }
    SetActiveProgress(false);
}

void MatchMgr::OnCreatedRoom() {
    const net::RoomInfo* room = net::RoomClient::Of(engine()).CurrentRoom();
    if (isPrivateRoom) {
        SetActiveProgress(false);
        if (Object* panel = engine().Get(roomCodePanel)) panel->SetActive(true);
        if (Text* t = roomCodeTxt.Get()) t->text = room ? room->name : "";
        return;
    }
    // Alone in a random room: wait for someone, then the computer.
    if (Text* t = progressTxt.Get()) {
        std::string text = MatchmakingText("PROGRESS_RANDOM_WAIT");
        if (auto at = text.find("{0}"); at != std::string::npos)
            text.replace(at, 3, std::to_string(RANDOM_WAIT_SECONDS));
        t->text = text;
    }
    matchAISequence = StartSequence(MatchAIWait(RANDOM_WAIT_SECONDS));
}

void MatchMgr::OnCreateRoomFailed(int32_t code, const std::string& message) {
    // The drawn name is someone else's: draw again a few times.
    if (code == net::code::kNameInUse && ++nameTries < MAX_NAME_TRIES) {
        if (isPrivateRoom) {
            CreatePrivateRoom();
        } else {
            CreateRandomRoom();
        }
        return;
    }
    SetActiveProgress(false);
    Notice(NoticeFor(code, message));
}

void MatchMgr::OnJoinedRoom() {
    net::RoomClient& client = net::RoomClient::Of(engine());
    const net::RoomInfo* room = client.CurrentRoom();
    if (room && !isPrivateRoom && matchState == MatchState::JoinRandRoom && room->playerCount < room->maxPlayers &&
        !engine().IsRunning(matchAISequence)) {
        // A random room that this join did not fill waits like one this device opened, and falls
        // back to the computer as it does.
        matchAISequence = StartSequence(MatchAIWait(RANDOM_WAIT_SECONDS));
    }
    if (!room || room->playerCount < room->maxPlayers) return;
    if (auto* view = object().GetComponent<net::NetView>()) view->RPC("RPCStartGame", net::CallTarget::AllBuffered);
}

void MatchMgr::OnJoinRoomFailed(int32_t code, const std::string& message) {
    SetActiveProgress(false);
    Notice(NoticeFor(code, message));
    // Comes after the notice; a disconnect with cause ByClient adds no notice of its own.
    DisconnectServer();
}

void MatchMgr::OnJoinRandomFailed(int32_t code, const std::string& message) {
    // No open random room: this device opens one and waits, and says why it waits. The service's
    // own words for that; any other refusal has a notice in the player's language.
    if (code != net::code::kNoRandomRoom) Log::Line(LogLevel::Info, "matchmaking: join random failed with ", code);
    CreateRandomRoom();
    Notice(code == net::code::kNoRandomRoom && !message.empty() ? message : NoticeFor(code, message));
}

void MatchMgr::OnLeftRoom() {
    if (Text* t = progressTxt.Get()) t->text = "";
    if (isPrivateRoom) {
        if (Object* panel = engine().Get(roomCodePanel)) panel->SetActive(false);
        isPrivateRoom = false;
        DisconnectServer();
    } else if (isMatchWait) {
        if (GameManager* gm = engine().Service<GameManager>()) gm->ChangeGameState(GameState::PlayMulti);
    } else {
        StopSequence(matchAISequence);
    }
}

void MatchMgr::OnPlayerEnteredRoom(const net::NetPlayer&) {
    StopSequence(matchAISequence);
    if (Text* t = progressTxt.Get()) t->text = "";
    // The other player is here: the match is being set up from now on (see RPCStartGame).
    SetActiveProgress(true);
}

void MatchMgr::OnPlayerLeftRoom(const net::NetPlayer&) {
    // Gone before the match was set up: a private room's host is back to showing its code.
    if (!starting && isPrivateRoom) SetActiveProgress(false);
}

void MatchMgr::RPCStartGame() {
    // Once per room: the buffered call also reaches a device that replays the room.
    if (starting) return;
    starting = true;
    StopSequence(matchAISequence);
    // The two devices now trade profiles and loads: the host of a private room still shows its
    // code, which is no longer what happens, so the progress says so over it until the match.
    SetActiveProgress(true);
    if (Text* t = progressTxt.Get()) t->text = "";
    if (GameManager* gm = engine().Service<GameManager>()) {
        const UserInfo me = gm->GetMyProfileData();
        if (auto* view = object().GetComponent<net::NetView>()) {
            view->RPC("RPCSetProfile", net::CallTarget::Others, me.nickname, int32_t(me.flagIdx));
        }
    }
    Invoke("OnLoadScene", 1.0f, [this] { OnLoadScene(); });
}

void MatchMgr::RPCSetProfile(const std::string& nickname, int32_t flagIdx) { TakeEnemyProfile(nickname, flagIdx); }

void MatchMgr::TakeEnemyProfile(const std::string& nickname, int32_t flagIdx) {
    // Called from either screen, without a component of its own at hand.
    Engine& run = Engine::Current();
    const ResourceManager* res = run.Service<ResourceManager>();
    const int flags =
        res && !res->FlagSpriteList().empty() ? int(res->FlagSpriteList().size()) : ResourceManager::FLAG_COUNT_MIN;
    if (GameManager* gm = run.Service<GameManager>()) {
        // A copy of the shared generator: the match's own draws must stay alike on both devices.
        Random names = run.random();
        gm->SetEnemyProfile(UserInfo(RemoteValues::Nickname(nickname, names), RemoteValues::FlagIndex(flagIdx, flags)));
    }
}

void MatchMgr::OnLoadScene() {
    GameManager::gameState() = GameState::PlayMulti;
    // The progress stays up: the lobby's last picture stands while the match screen is built, and
    // it goes with the lobby.
    net::RoomClient::Of(engine()).LoadSceneHoldingMessages(GameManager::SCENE_MULTI);
}

void MatchMgr::RemapReferences(const CloneMap& map) {
    lobbyUiCtrl.Remap(map);
    roomCodeTxt.Remap(map);
    roomCodeInput.Remap(map);
    progressTxt.Remap(map);
    // Plain handles are mapped by assignment, unlike the Ref fields above; a new reference field
    // needs its own line here to follow a clone.
    progressPanel = map.Map(progressPanel);
    roomCodePanel = map.Map(roomCodePanel);
}

}  // namespace swerve
