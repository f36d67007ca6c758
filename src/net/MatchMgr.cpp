#include "net/MatchMgr.h"

#include "run/GameManager.h"
#include "net/MatchStateBtn.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "run/FirebaseManager.h"
#include "ui/LobbyUICtrl.h"

namespace swerve {

void MatchMgr::SetActiveProgress(bool flag) {
    if (Object* panel = engine().Get(progressPanel)) panel->SetActive(flag);
}

void MatchMgr::OnJoinAI() {
    SetActiveProgress(true);
    if (GameManager::IsFirstOpen()) {
        GameManager* gm = GameManager::GetInstance();
        FirebaseManager* firebase = FirebaseManager::GetInstance();
        if (gm && firebase) firebase->SendEventLog("ver" + gm->verStr + "_click_btn_quick");
    }
    // One handle is kept: a second wait replaces it (the panel covers the button meanwhile).
    matchAISequence = StartSequence(MatchAIWait());
}

void MatchMgr::OnLeaveAI() {
    SetActiveProgress(false);
    StopSequence(matchAISequence);
}

bool MatchMgr::IsAIWaitRunning() const { return engine().IsRunning(matchAISequence); }

Sequence MatchMgr::MatchAIWait() {
    co_await WaitRealtime(double(waitSec));
    isMatchWait = true;
    // The quick match never enters a room, so the match against the computer begins at once.
    if (GameManager* gm = GameManager::GetInstance()) gm->ChangeGameState(GameState::PlayMulti);
}

void MatchMgr::ConnectServerAndBehavior(MatchStateBtn& matchStateBtn) {
    matchState = matchStateBtn.matchState;
    if (LobbyUICtrl* lobby = lobbyUiCtrl.Get()) lobby->NoticeErr(onlineUnavailableNotice);
}

void MatchMgr::RemapReferences(const CloneMap& map) {
    lobbyUiCtrl.Remap(map);
    roomCodeTxt.Remap(map);
    roomCodeInput.Remap(map);
    progressPanel = map.Map(progressPanel);
    roomCodePanel = map.Map(roomCodePanel);
}

}  // namespace swerve
