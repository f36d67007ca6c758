#include "match/GameCtrl.h"

#include "ai/AIDifficulty.h"
#include "ai/RacketAI.h"
#include "run/GameManager.h"
#include "ball/BallCtrl.h"
#include "ball/GuideLine.h"
#include "fx/SFXManager.h"
#include "match/MatchRecord.h"
#include "match/StageSizeBuilder.h"
#include "platform/net/Network.h"
#include "platform/ui/EventSystem.h"
#include "racket/Joystick.h"
#include "racket/RacketCtrl.h"
#include "racket/TouchUI.h"
#include "run/FirebaseManager.h"
#include "ui/GameUICtrl.h"

namespace swerve {

BallCtrl* GameCtrl::NowBall() const { return nowBall.Get(); }

// ---- creation and first frame ---------------------------------------------------------------

void GameCtrl::Awake() {
    sfxMgr = SFXManager::GetInstance();
    Object* myTemplate = engine().Get(myRacketTemplate);
    Object* aiTemplate = engine().Get(aiRacketTemplate);
    StageSizeBuilder* builder = ssb.Get();
    if (builder && myTemplate && aiTemplate) {
        builder->SetRacketTemplatePos(*myTemplate, *aiTemplate);
        builder->BuildStage();
    }
    if (GameUICtrl* ui = uiCtrl.Get()) {
        comboSubscription = OnCombo.Subscribe([ui](int idx) { ui->OnCombo(idx); });
        disableComboSubscription = OnDisableCombo.Subscribe([ui] { ui->OnDisableCombo(); });
    }
    // The one place that asks the room service what this match is.
    matchRole = !Network::InRoom() ? MatchRole::Computer
                                   : (Network::IsMasterClient() ? MatchRole::Host : MatchRole::Guest);
    isHost = matchRole == MatchRole::Host;
    isAIBattle = matchRole == MatchRole::Computer;
    HandRoleToTemplates();
    if (!isAIBattle || !myTemplate || !aiTemplate || !builder) return;  // networked rackets come with the handshake

    Object& mine = engine().Instantiate(*myTemplate, builder->MyRacketPos(), Quaternion::identity());
    Object& enemy = engine().Instantiate(*aiTemplate, builder->EnemyRacketPos(), Quaternion::identity());
    myRacket = mine.GetComponent<RacketCtrl>();
    enemyRacket = enemy.GetComponent<RacketCtrl>();
    racketAi = enemy.GetComponent<RacketAI>();
    SetRacketData();
}

void GameCtrl::HandRoleToTemplates() {
    for (ObjectHandle h : {myRacketTemplate, aiRacketTemplate}) {
        if (Object* templ = engine().Get(h)) {
            if (RacketCtrl* racket = templ->GetComponent<RacketCtrl>()) racket->SetMatchRole(matchRole);
        }
    }
    if (Object* templ = engine().Get(ballTemplate)) {
        if (BallCtrl* ball = templ->GetComponent<BallCtrl>()) ball->SetMatchRole(matchRole);
    }
}

void GameCtrl::SetRacketData() {
    if (GameUICtrl* ui = uiCtrl.Get()) ui->SetIsAI(isAIBattle);
    if (!myRacket) return;
    // Joystick first: its handlers must run before the racket's on every touch event.
    myRacket->SetJoystick(joystick.Get());
    myRacket->SetTouchUI(touchUI.Get());
}

void GameCtrl::Start() {
    SetEvent();
    if (GameUICtrl* ui = uiCtrl.Get()) {
        myLife = int(ui->LifeImgObjs().size());
        enemyLife = int(ui->EnemyLifeImgObjs().size());
    }
    if (!isAIBattle) return;
    StartSequence(GameStartProcess());
    stopwatch.Start();
}

void GameCtrl::SetEvent() {
    if (GameUICtrl* ui = uiCtrl.Get()) scoreSubscription = OnChangeScore.Subscribe([ui](int s) { ui->OnChangeScore(s); });
}

void GameCtrl::OnDestroy() {
    OnChangeScore.Unsubscribe(scoreSubscription);
    OnCombo.Unsubscribe(comboSubscription);
    OnDisableCombo.Unsubscribe(disableComboSubscription);
}

// ---- score and combo ------------------------------------------------------------------------

void GameCtrl::GetScore(int getScore) {
    score += getScore;
    OnChangeScore.Invoke(score);
}

int GameCtrl::TriggerCombo() {
    ++comboCnt;
    OnCombo.Invoke(comboCnt);
    if (comboCnt > maxComboCnt) maxComboCnt = comboCnt;
    return comboCnt;
}

void GameCtrl::DisableCombo() {
    OnDisableCombo.Invoke();
    comboCnt = 0;
}

void GameCtrl::OnNotice(int curveLv) {
    if (GameUICtrl* ui = uiCtrl.Get()) ui->OnNotice(curveLv);
}

void GameCtrl::StopAI() {
    if (racketAi) racketAi->StopAI();
}

bool GameCtrl::DecreasePoint(bool isGetPoint) {
    int& life = isGetPoint ? enemyLife : myLife;
    --life;
    return life <= 0;
}

// ---- the match's sequences ------------------------------------------------------------------

Sequence GameCtrl::GameStartProcess() {
    co_await WaitMatchTime(0.5);
    co_await WaitMatchTime(2.5);
    if (enemyRacket) enemyRacket->SetEnabled(true);
    if (GameUICtrl* ui = uiCtrl.Get()) ui->DisableVersusObj();
    StartSequence(RoundStartProcess());
}

Sequence GameCtrl::RoundStartProcess() {
    if (sfxMgr) sfxMgr->PlaySFX(SFXType::ready);
    GameUICtrl* ui = uiCtrl.Get();
    if (ui && ui->readyObj) {
        if (Object* ready = engine().Get(ui->readyObj)) ready->SetActive(true);
    }
    if (myRacket) myRacket->SetControlFlag(false);
    if (ui) ui->SetActiveJoystickObj(true);
    if (Joystick* stick = joystick.Get()) stick->Init();
    if (ui) ui->noticeTimer = 0;
    DisableCombo();
    if (myRacket) myRacket->InitPosition();
    if (enemyRacket) enemyRacket->InitPosition();
    // Every device draws, the guest too, so that both generators of a networked match stay in step.
    const int a = engine().random().Range(0, 2);
    const int direction = 2 * a - 1;
    if (isAIBattle) {
        if (Object* templ = engine().Get(ballTemplate)) {
            Object& ball = engine().Instantiate(*templ, &object());
            nowBall = ball.GetComponent<BallCtrl>();
        }
        if (racketAi && nowBall) racketAi->SetBallTr(nowBall->handle());
        // Once per match: every hit of the player's racket slows the computer's racket once.
        if (!slowSubscribed && myRacket && racketAi) {
            Ref<RacketAI> ai = racketAi;
            myRacket->OnHitBall.Subscribe([ai] {
                if (RacketAI* racket = ai.Get()) racket->OnHitBallByMyRacket();
            });
            slowSubscribed = true;
        }
        SetNowBallData(direction);
    }
    co_return;
}

void GameCtrl::SetNowBallData(int direction) {
    BallCtrl* ball = nowBall.Get();
    if (!ball) return;
    const int k = (isHost || isAIBattle) ? -1 : 1;
    RacketCtrl* serveRacket = direction == k ? myRacket : enemyRacket;
    ball->SetGameController(this);
    if (GuideLine* guide = guideLine.Get()) guide->ball = ball;
    ball->SetDirection(direction);
    ball->SetMatchRole(matchRole);
    StartSequence(ServeWaiting(serveRacket));
}

Sequence GameCtrl::ServeWaiting(RacketCtrl* serveRacket) {
    co_await EndOfFrame();
    if (serveRacket) serveRacket->SetMoveSurveBall(nowBall.Get());
    co_await WaitMatchTime(1.5);
    if (serveRacket) serveRacket->FireServeBall();
    if (myRacket) myRacket->SetControlFlag(true);
    if (GameUICtrl* ui = uiCtrl.Get()) {
        if (Object* ready = engine().Get(ui->readyObj)) ready->SetActive(false);
    }
    if (isAIBattle && racketAi) racketAi->RunAI();
}

void GameCtrl::GetPoint(bool isGetPoint) { StartSequence(GetPointProcess(isGetPoint)); }

Sequence GameCtrl::GetPointProcess(bool isGetPoint) {
    const bool ended = DecreasePoint(isGetPoint);
    GameUICtrl* ui = uiCtrl.Get();
    if (ui) {
        ui->SetActiveJoystickObj(false);
        ui->noticeTimer = 0;
    }
    SetMatchTimeScale(0);
    if (ui) ui->OnDecreasePoint(isGetPoint);
    if (!ended) {
        if (sfxMgr) sfxMgr->PlaySFX(SFXType::outBall);
        co_await WaitMatchTime(2.0);
        if (BallCtrl* ball = nowBall.Get()) engine().Destroy(ball->object());
        SetMatchTimeScale(1);
        StartSequence(RoundStartProcess());
    } else {
        isEndGame = true;
        if (sfxMgr) sfxMgr->PlaySFX(isGetPoint ? SFXType::win : SFXType::defeat);
        StartSequence(EndGameProcess(isGetPoint));
    }
}

Sequence GameCtrl::EndGameProcess(bool isWin) {
    SaveGameData(isWin);
    if (GameUICtrl* ui = uiCtrl.Get()) ui->OnGameEnd(isWin);
    co_await WaitMatchTime(1.8);
    SetMatchTimeScale(1);
    if (GameManager* gm = GameManager::GetInstance()) gm->ChangeGameState(isWin ? GameState::GameWin : GameState::GameDefeat);
}

void GameCtrl::EndGame(bool isWin) {
    StopAllSequences();
    if (BallCtrl* ball = nowBall.Get()) ball->object().SetActive(false);
    if (GameUICtrl* ui = uiCtrl.Get()) ui->DisableVersusObj();
    if (sfxMgr) sfxMgr->PlaySFX(isWin ? SFXType::win : SFXType::defeat);
    StartSequence(EndGameProcess(isWin));
}

// ---- pause ----------------------------------------------------------------------------------

void GameCtrl::Update() {
    const EventSystem* events = EventSystem::current();
    if (!events || !events->backPressed()) return;
    if (paused) {
        Resume();
    } else {
        Pause();
    }
}

void GameCtrl::Pause() {
    if (paused || isEndGame) return;
    paused = true;
    if (GameUICtrl* ui = uiCtrl.Get()) ui->ShowPausePanel(true);
    if (!isAIBattle) return;
    pausedSince = engine().realTime();
    stopwatch.Stop();
    engine().SetTimeScale(0);
    if (myRacket) {
        controlBeforePause = myRacket->ControlFlag();
        myRacket->SetControlFlag(false);
    }
}

void GameCtrl::Resume() {
    if (!paused) return;
    paused = false;
    if (GameUICtrl* ui = uiCtrl.Get()) ui->ShowPausePanel(false);
    if (!isAIBattle) return;
    pausedSeconds += engine().realTime() - pausedSince;
    if (!isEndGame) stopwatch.Start();
    engine().SetTimeScale(matchTimeScale);
    if (myRacket) myRacket->SetControlFlag(controlBeforePause);
}

void GameCtrl::Forfeit() {
    if (isEndGame) return;
    Resume();
    // As when the last life goes: time stands still over the defeat sign, the result is recorded
    // and the lobby follows.
    isEndGame = true;
    StopAllSequences();
    StopAI();
    if (BallCtrl* ball = nowBall.Get()) ball->object().SetActive(false);
    if (myRacket) myRacket->SetControlFlag(false);
    if (GameUICtrl* ui = uiCtrl.Get()) {
        ui->DisableVersusObj();
        ui->SetActiveJoystickObj(false);
        if (Object* ready = engine().Get(ui->readyObj)) ready->SetActive(false);
    }
    SetMatchTimeScale(0);
    if (sfxMgr) sfxMgr->PlaySFX(SFXType::defeat);
    StartSequence(EndGameProcess(false));
}

void GameCtrl::SetMatchTimeScale(float scale) {
    matchTimeScale = scale;
    if (!paused || !isAIBattle) engine().SetTimeScale(scale);
}

Sequence GameCtrl::WaitMatchTime(double seconds) {
    // Pauses move the end of the wait back by as long as they lasted within it; a wait that saw
    // no pause ends exactly as WaitRealtime does.
    const double start = engine().realTime();
    const double pausedBefore = pausedSeconds + (paused && isAIBattle ? start - pausedSince : 0.0);
    co_await WaitRealtime(seconds);
    for (;;) {
        while (paused && isAIBattle) co_await NextFrame();
        const double pausedWithin = pausedSeconds - pausedBefore;
        if (pausedWithin <= 0) break;
        const double left = start + seconds + pausedWithin - engine().realTime();
        if (left <= 0) break;
        co_await WaitRealtime(left);
    }
}

void GameCtrl::SaveGameData(bool isWin) {
    stopwatch.Stop();
    GameManager* gm = GameManager::GetInstance();
    FirebaseManager* fb = FirebaseManager::GetInstance();
    MatchRecord record(
        engine().prefs(), engine().random(), gm ? gm->verStr : std::string(SWERVE_VERSION_LABEL),
        [fb] {
            if (fb) fb->UploadDataToDB();
        },
        [fb](const std::string& name, const std::vector<EventParameter>& parameters) {
            if (fb) fb->SendEventLogs(name, parameters);
        });
    MatchRecord::Match match;
    match.isAIBattle = isAIBattle;
    match.isWin = isWin;
    match.elapsedMilliseconds = stopwatch.ElapsedMilliseconds();
    match.maxComboCnt = maxComboCnt;
    match.score = score;
    match.difficulty = racketAi ? racketAi->GetDifficulty() : AIDifficulty::difficulty();
    record.SaveGameData(match);
}

}  // namespace swerve
