#include "match/GameCtrl.h"

#include <algorithm>
#include <cmath>

#include "ai/AIDifficulty.h"
#include "ai/RacketAI.h"
#include "ball/BallCtrl.h"
#include "ball/GuideLine.h"
#include "fx/CameraShake.h"
#include "fx/PointBurst.h"
#include "fx/SFXManager.h"
#include "match/MatchRecord.h"
#include "match/StageSizeBuilder.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/EventSystem.h"
#include "racket/Joystick.h"
#include "racket/RacketCtrl.h"
#include "racket/TouchUI.h"
#include "run/GameManager.h"
#include "run/MatchSummary.h"
#include "run/PlayerCloud.h"
#include "ui/GameUICtrl.h"

namespace swerve {

BallCtrl* GameCtrl::NowBall() const { return nowBall.Get(); }

// ---- creation and first frame ---------------------------------------------------------------

void GameCtrl::Awake() {
    sfxMgr = engine().Service<SFXManager>();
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
    // The one place that asks what this match is: the room's answer, through the wire.
    matchRole = wire ? wire->Role() : MatchRole::Computer;
    isHost = matchRole == MatchRole::Host;
    isAIBattle = matchRole == MatchRole::Computer;
    HandRoleToTemplates();
    MeasureStage();
    if (!isAIBattle) {
        SetUpNetworked();
        return;  // networked rackets come with the handshake
    }
    if (!myTemplate || !aiTemplate || !builder) return;

    Object& mine = engine().Instantiate(*myTemplate, builder->MyRacketPos(), Quaternion::identity());
    Object& enemy = engine().Instantiate(*aiTemplate, builder->EnemyRacketPos(), Quaternion::identity());
    myRacket = mine.GetComponent<RacketCtrl>();
    enemyRacket = enemy.GetComponent<RacketCtrl>();
    racketAi = enemy.GetComponent<RacketAI>();
    SetRacketData();
}

// Covers the templates of both kinds of match whatever the role is; a template that is not there
// is skipped.
void GameCtrl::HandRoleToTemplates() {
    for (ObjectHandle h : {myRacketTemplate, aiRacketTemplate}) {
        if (Object* templ = engine().Get(h)) {
            if (RacketCtrl* racket = templ->GetComponent<RacketCtrl>()) racket->SetMatchRole(matchRole);
        }
    }
    if (Object* templ = engine().Get(ballTemplate)) {
        if (BallCtrl* ball = templ->GetComponent<BallCtrl>()) ball->SetMatchRole(matchRole);
    }
    // The networked templates, which the room clones.
    if (Object* templ = engine().FindTemplate("Racket")) {
        if (RacketCtrl* racket = templ->GetComponent<RacketCtrl>()) racket->SetMatchRole(matchRole);
    }
    if (Object* templ = engine().FindTemplate("MultiBall")) {
        if (BallCtrl* ball = templ->GetComponent<BallCtrl>()) ball->SetMatchRole(matchRole);
    }
}

void GameCtrl::MeasureStage() {
    // The walls' inner faces and the zones' far faces bound every place a ball can be.
    StageBounds b;
    for (const char* name : {"WallLeft", "WallRight", "WallTop", "WallBottom", "EnemyZone", "MyZone"}) {
        const Object* o = engine().FindObject(name);
        if (!o) continue;
        const Vector3 p = o->position(), s = o->localScale;
        if (name[0] == 'W' && (name[4] == 'L' || name[4] == 'R'))
            b.halfWidth = std::max(b.halfWidth, std::fabs(p.x) - s.x / 2);
        if (name[0] == 'W' && (name[4] == 'T' || name[4] == 'B'))
            b.halfHeight = std::max(b.halfHeight, std::fabs(p.y) - s.y / 2);
        if (name[0] != 'W') b.halfLength = std::max(b.halfLength, std::fabs(p.z) + s.z / 2);
    }
    stageBounds = b;
}

void GameCtrl::SetUpNetworked() {
    if (!isHost) {
        // The guest sees the stage from the other end, with the same world axes: its camera and
        // the looks of the camera's end take a half turn about the vertical axis, so the guest's
        // picture is the host's, height and downward look kept. Negating the camera's position
        // would put it below the axis and, with the looks left where they are, behind the closed
        // far end.
        const Quaternion halfTurn = Quaternion::Euler(0, 180, 0);
        const auto turn = [&](Object& o) {
            o.localPosition = halfTurn * o.localPosition;
            o.localRotation = halfTurn * o.localRotation;
        };
        if (Camera* cam = Camera::main()) turn(cam->object());
        if (Object* looks = engine().Get(endLooksTr)) turn(*looks);
        // The motes move in world space: towards the guest now.
        if (Object* fx = engine().Get(wallCFXTr)) {
            if (auto* ps = fx->GetComponent<ParticleSystem>()) ps->velocity = halfTurn * ps->velocity;
        }
    }
}

void GameCtrl::SetNetworkDelayMs(int64_t ms) {
    networkDelayMs = std::clamp<int64_t>(ms, 0, BallCtrl::MAX_PREDICTION_MS);
}

void GameCtrl::SetRacketData() {
    if (GameUICtrl* ui = uiCtrl.Get()) ui->SetIsAI(isAIBattle);
    if (!myRacket) return;
    // Joystick first: its handlers must run before the racket's on every touch event.
    myRacket->SetJoystick(joystick.Get());
    myRacket->SetTouchUI(touchUI.Get());
    // Every hit of the player's own racket is felt; a curve's grade shakes harder (OnNotice).
    Ref<CameraShake> shake = cameraShake;
    myRacket->OnHitBall.Subscribe([shake] {
        if (CameraShake* s = shake.Get()) s->Shake(0);
    });
}

void GameCtrl::Start() {
    SetEvent();
    if (GameUICtrl* ui = uiCtrl.Get()) {
        myLife = int(ui->LifeImgObjs().size());
        enemyLife = int(ui->EnemyLifeImgObjs().size());
        firstMyLife = myLife;
        firstEnemyLife = enemyLife;
    }
    if (!isAIBattle) {
        if (GameManager* gm = engine().Service<GameManager>()) handshake.SetEnemyProfile(gm->HasEnemyProfile());
        StartSequence(NetworkedStart());
        return;
    }
    StartSequence(GameStartProcess());
    stopwatch.Start();
}

// ---- the networked start --------------------------------------------------------------------

Sequence GameCtrl::NetworkedStart() {
    const double begun = engine().realtimeSinceStartup();
    co_await WaitSeconds(0.5);
    if (wire) wire->SendLoaded();
    // The handshake is bounded: a device that never loads, a seed or racket that never comes,
    // must not leave this one on a blank opponent for ever.
    while (!handshake.Complete()) {
        // The profile comes with the room (the lobby's exchange), possibly after the screen.
        if (GameManager* gm = engine().Service<GameManager>(); gm && gm->HasEnemyProfile())
            handshake.SetEnemyProfile(true);
        if (double(engine().realtimeSinceStartup()) - begun > MatchHandshake::TIMEOUT_SECONDS) {
            HandshakeFailed();
            co_return;
        }
        if (!handshake.Complete() && handshake.AllLoaded() && !enemyRacket) {
            // The other racket arrives as a networked creation, before or after its call.
            for (RacketCtrl* r : engine().FindObjectsOfType<RacketCtrl>(true)) {
                if (!r->isMine) {
                    enemyRacket = r;
                    handshake.SetEnemyRacket(true);
                    break;
                }
            }
        }
        co_await NextFrame();
    }
}

void GameCtrl::TakeLoadComplete(int32_t sender) {
    loadCompleteCnt = handshake.LoadCount();
    if (!handshake.OnLoadComplete(sender)) return;
    loadCompleteCnt = handshake.LoadCount();
    // Both devices have loaded: each makes its own racket, the host at its end, the guest at the other.
    const float b = isHost ? 1.0f : -1.0f;
    const Vector3 at = (ssb ? ssb->MyRacketPos() : Vector3(0, 0, 0)) * b;
    if (Object* mine = wire ? wire->MakeOwnRacket(at) : nullptr) myRacket = mine->GetComponent<RacketCtrl>();
    if (isHost && wire) wire->SendSeed(engine().random().Range(0, MatchHandshake::SEED_MAX + 1));
    stopwatch.Start();
    StartSequence(GameStartProcess());
}

void GameCtrl::TakeSeed(int32_t seed, bool fromHost) {
    if (!handshake.OnSeed(fromHost, seed)) {
        Log::Line(LogLevel::Warning, "match: seed ", seed, (fromHost ? " from the host" : " from the guest"),
                  " dropped");
        return;
    }
    engine().random().InitState(uint32_t(seed));
}

void GameCtrl::TakeEnemyRacket() {
    if (!enemyRacket) {
        for (RacketCtrl* r : engine().FindObjectsOfType<RacketCtrl>(true)) {
            if (!r->isMine) {
                enemyRacket = r;
                break;
            }
        }
    }
    if (!enemyRacket) return;  // the wait looks again every frame
    handshake.SetEnemyRacket(true);
    SetRacketData();
}

void GameCtrl::TakeBallRequest(int32_t direction, bool fromSelf) {
    if (!isHost || !fromSelf || (direction != -1 && direction != 1)) {
        Log::Line(LogLevel::Warning, "match: a ball's creation from the other device dropped");
        return;
    }
    if (!wire || !wire->MakeBall(object().position(), object().rotation())) return;
    wire->SendBallMade(direction);
}

void GameCtrl::TakeBallMade(BallCtrl* found, int32_t direction, bool fromHost) {
    if (!fromHost || (direction != -1 && direction != 1)) {
        Log::Line(LogLevel::Warning, "match: a ball's serve from the guest dropped");
        return;
    }
    if (!found) return;
    nowBall = found;
    ++ballsMade;
    found->SetNetworkDelayMs(networkDelayMs);
    SetNowBallData(direction);
}

void GameCtrl::HandshakeFailed() {
    Log::Line(LogLevel::Warning, "match: the start did not complete within ", MatchHandshake::TIMEOUT_SECONDS,
              " s (missing ", handshake.Missing(), "); back to the lobby");
    // Set before the room is left, so a ConnectionLost, EndGame or Forfeit that follows returns at
    // once.
    isEndGame = true;
    StopAllSequences();
    BackToLobby("NOTICE_OPPONENT_NO_SHOW");
}

void GameCtrl::BackToLobby(const char* noticeKey) {
    engine().SetTimeScale(1);
    if (wire) wire->Leave();
    if (GameManager* gm = engine().Service<GameManager>()) gm->lobbyNotice = noticeKey;
    // A lost match's state: no result is recorded, the lobby follows.
    LeaveMatch(GameState::GameDefeat);
}

void GameCtrl::LeaveMatch(GameState endState) {
    GameManager* gm = engine().Service<GameManager>();
    if (!gm) return;
    GameManager::lastMatchNetworked() = !isAIBattle;
    gm->ChangeGameState(endState);
}

void GameCtrl::ConnectionLost() {
    if (isEndGame) return;
    isEndGame = true;
    // Ends pending waits, so no further round or serve starts behind the lobby's return.
    StopAllSequences();
    if (BallCtrl* ball = nowBall.Get()) ball->object().SetActive(false);
    BackToLobby("NOTICE_CONNECTION_LOST");
}

void GameCtrl::SetEvent() {
    if (GameUICtrl* ui = uiCtrl.Get())
        scoreSubscription = OnChangeScore.Subscribe([ui](int s) { ui->OnChangeScore(s); });
}

// The handlers hold a bare GameUICtrl pointer, so the three subscriptions are ended together with
// this component.
void GameCtrl::OnDestroy() {
    OnChangeScore.Unsubscribe(scoreSubscription);
    OnCombo.Unsubscribe(comboSubscription);
    OnDisableCombo.Unsubscribe(disableComboSubscription);
}

// ---- score and combo ------------------------------------------------------------------------

void GameCtrl::AddScore(int amount) {
    score += amount;
    OnChangeScore.Invoke(score);
    GameUICtrl* ui = uiCtrl.Get();
    if (BallCtrl* ball = nowBall.Get(); ui && ball) ui->ShowScorePopup(amount, ball->object().position());
}

void GameCtrl::AddScore(int amount, Vector3 at) {
    score += amount;
    OnChangeScore.Invoke(score);
    GameUICtrl* ui = uiCtrl.Get();
    if (ui && nowBall) ui->ShowScorePopup(amount, at);
}

int GameCtrl::TriggerCombo() {
    ++comboCnt;
    OnCombo.Invoke(comboCnt);
    // The best run is kept apart for SaveGameData, since DisableCombo clears only the current
    // count.
    if (comboCnt > maxComboCnt) maxComboCnt = comboCnt;
    return comboCnt;
}

void GameCtrl::DisableCombo() {
    // Listeners are told before the count is cleared. RoundStartProcess calls this too, so a combo
    // does not carry over from one round to the next.
    OnDisableCombo.Invoke();
    comboCnt = 0;
}

void GameCtrl::OnNotice(int curveLv) {
    if (GameUICtrl* ui = uiCtrl.Get()) ui->OnNotice(curveLv);
    if (CameraShake* shake = cameraShake.Get()) shake->Shake(curveLv + 1);
    // A sound that climbs with the grade; one clip each, so no random draw.
    static constexpr SFXType GRADES[] = {SFXType::curve1, SFXType::curve2, SFXType::curve3};
    if (sfxMgr && curveLv >= 0 && curveLv < 3) sfxMgr->PlaySFX(GRADES[curveLv]);
}

void GameCtrl::StopAI() {
    if (racketAi) racketAi->StopAI();
}

// A point for the player costs the enemy a life, and the other way round. With three lives the
// calls return false at 2 and 1 and true at 0, which ends the match.
bool GameCtrl::DecreasePoint(bool isGetPoint) {
    int& life = isGetPoint ? enemyLife : myLife;
    --life;
    return life <= 0;
}

// ---- the match's sequences ------------------------------------------------------------------

Sequence GameCtrl::GameStartProcess() {
    co_await WaitMatchTime(0.5);
    if (!isAIBattle && wire) wire->SendRacketMade();
    co_await WaitMatchTime(2.5);
    // The first round needs the seed, the other racket and the other profile (NetworkedStart
    // gives up on them after a while).
    while (!isAIBattle && !handshake.Complete()) co_await NextFrame();
    if (!isAIBattle) SetRacketData();
    if (enemyRacket) enemyRacket->SetEnabled(true);
    if (GameUICtrl* ui = uiCtrl.Get()) ui->DisableVersusObj();
    StartSequence(RoundStartProcess());
}

Sequence GameCtrl::RoundStartProcess() {
    if (sfxMgr) sfxMgr->PlaySFX(SFXType::ready);
    // A point that can end the match is announced: the signal is the player's, not the rules'.
    if (sfxMgr && (myLife == 1 || enemyLife == 1)) sfxMgr->PlaySFX(SFXType::matchPoint);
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
    } else if (isHost && wire) {
        wire->RequestBall(int32_t(direction));
    }
    co_return;
}

void GameCtrl::SetNowBallData(int direction) {
    BallCtrl* ball = nowBall.Get();
    if (!ball) return;
    // k is the direction in which this device's own racket serves: -1 for the host and against the
    // computer, 1 for the guest. A direction of -1 thus picks myRacket on the host and enemyRacket
    // on the guest, which is the same racket seen from both ends.
    const int k = (isHost || isAIBattle) ? -1 : 1;
    Ref<RacketCtrl> serveRacket = direction == k ? myRacket : enemyRacket;
    ball->SetGameController(this);
    if (GuideLine* guide = guideLine.Get()) guide->ball = ball;
    ball->SetDirection(direction);
    ball->SetMatchRole(matchRole);
    StartSequence(ServeWaiting(serveRacket));
}

Sequence GameCtrl::ServeWaiting(Ref<RacketCtrl> serveRacket) {
    co_await EndOfFrame();
    if (serveRacket) serveRacket->PlaceServeBall(nowBall.Get());
    co_await WaitMatchTime(1.5);
    if (serveRacket) serveRacket->FireServeBall();
    if (myRacket) myRacket->SetControlFlag(true);
    if (GameUICtrl* ui = uiCtrl.Get()) {
        if (Object* ready = engine().Get(ui->readyObj)) ready->SetActive(false);
    }
    if (isAIBattle && racketAi) racketAi->RunAI();
}

void GameCtrl::ScorePoint(bool won) {
    const BallCtrl* ball = nowBall.Get();
    ScorePoint(won, ball ? ball->object().position() : Vector3(0, 0, 0));
}

void GameCtrl::ScorePoint(bool won, Vector3 at) { StartSequence(PointProcess(won, at)); }

Sequence GameCtrl::PointProcess(bool isGetPoint, Vector3 at) {
    const bool ended = DecreasePoint(isGetPoint);
    GameUICtrl* ui = uiCtrl.Get();
    if (ui) {
        ui->SetActiveJoystickObj(false);
        ui->noticeTimer = 0;
    }
    SetMatchTimeScale(0);
    if (ui) ui->OnDecreasePoint(isGetPoint);
    if (PointBurst* burst = pointBurst.Get(); burst && nowBall) burst->Show(isGetPoint, at);
    if (!isGetPoint) SFXManager::VibratePointLost();
    if (!ended) {
        if (sfxMgr) sfxMgr->PlaySFX(SFXType::outBall);
        if (sfxMgr) sfxMgr->PlaySFX(isGetPoint ? SFXType::pointWon : SFXType::pointLost);
        if (ui) ui->OnPoint(isGetPoint, firstEnemyLife - enemyLife, firstMyLife - myLife);
        co_await WaitMatchTime(2.0);
        if (BallCtrl* ball = nowBall.Get()) {
            if (isAIBattle) {
                engine().Destroy(ball->object());
            } else if (isHost && wire) {
                wire->DestroyForBoth(ball->object());
            }
        }
        SetMatchTimeScale(1);
        StartSequence(RoundStartProcess());
    } else {
        isEndGame = true;
        endedInWin = isGetPoint;
        if (sfxMgr) sfxMgr->PlaySFX(isGetPoint ? SFXType::win : SFXType::defeat);
        StartSequence(EndGameProcess(isGetPoint));
    }
}

Sequence GameCtrl::EndGameProcess(bool isWin) {
    SaveGameData(isWin);
    if (GameUICtrl* ui = uiCtrl.Get()) ui->OnGameEnd(isWin);
    co_await WaitMatchTime(1.8);
    SetMatchTimeScale(1);
    LeaveMatch(isWin ? GameState::GameWin : GameState::GameDefeat);
}

void GameCtrl::EndGame(bool isWin) {
    if (isEndGame) return;
    isEndGame = true;
    endedInWin = isWin;
    // Must come before EndGameProcess is started below, or that sequence would be stopped along
    // with the others.
    StopAllSequences();
    if (BallCtrl* ball = nowBall.Get()) ball->object().SetActive(false);
    // The end can come while the match is still in its opening seconds, with the versus display
    // showing.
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
    // A networked match goes on behind the panel, since the other device is still playing: time,
    // stopwatch and control are left alone.
    if (!isAIBattle) return;
    pausedSince = engine().realTime();
    stopwatch.Stop();
    engine().SetTimeScale(0);
    if (myRacket) {
        // The pause may fall before the serve, when control is off anyway; Resume puts back this
        // value instead of simply switching control on.
        controlBeforePause = myRacket->ControlFlag();
        myRacket->SetControlFlag(false);
    }
}

void GameCtrl::Resume() {
    if (!paused) return;
    paused = false;
    if (GameUICtrl* ui = uiCtrl.Get()) ui->ShowPausePanel(false);
    if (!isAIBattle) return;
    // The sum of the finished pauses, from which WaitMatchTime works out how far to move its end.
    pausedSeconds += engine().realTime() - pausedSince;
    if (!isEndGame) stopwatch.Start();
    // Not simply 1: a pause taken in the freeze after a point has to return to that freeze.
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
    // Leaving tells the other device at once: it wins, as when a player goes.
    if (!isAIBattle && wire) wire->Leave();
    StartSequence(EndGameProcess(false));
}

// The wanted scale is remembered even while a computer match is paused; the engine then stays at 0
// until Resume applies it.
void GameCtrl::SetMatchTimeScale(float scale) {
    matchTimeScale = scale;
    if (!paused || !isAIBattle) engine().SetTimeScale(scale);
}

Sequence GameCtrl::WaitMatchTime(double seconds) {
    // Pauses move the end of the wait back by as long as they lasted within it; a wait that saw
    // no pause ends exactly as WaitRealtime does.
    const double start = engine().realTime();
    // If the wait begins inside a pause, the part already over is taken off. With a pause since 10
    // and a start at 12, this counts 2; when the pause ends at 15 it has added 5, so 3 fall within
    // the wait.
    const double pausedBefore = pausedSeconds + (paused && isAIBattle ? start - pausedSince : 0.0);
    co_await WaitRealtime(seconds);
    for (;;) {
        while (paused && isAIBattle) co_await NextFrame();
        const double pausedWithin = pausedSeconds - pausedBefore;
        if (pausedWithin <= 0) break;
        // For a 2 second wait from 100 with a pause from 101 to 104, pausedWithin is 3 and left is
        // 100 + 2 + 3 - 104 = 1. The loop then checks again, as another pause may fall into that
        // last second.
        const double left = start + seconds + pausedWithin - engine().realTime();
        if (left <= 0) break;
        co_await WaitRealtime(left);
    }
}

void GameCtrl::SaveGameData(bool isWin) {
    stopwatch.Stop();
    if (!isAIBattle) return;  // networked matches record nothing
    GameManager* gm = engine().Service<GameManager>();
    PlayerCloud* fb = engine().Service<PlayerCloud>();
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
    PrefStore& prefs = engine().prefs();
    const int ratingBefore = prefs.GetInt(GameManager::SAVESTR_MULTI_MMR, 100);
    const int bestScore = prefs.GetInt(GameManager::SAVESTR_MULTI_SCORE, 0);
    const int bestCombo = prefs.GetInt(GameManager::SAVESTR_MULTI_COMBO, 0);
    const float bestTime = prefs.GetFloat(GameManager::SAVESTR_MULTI_PLAYTIME, 0.0f);
    if (const auto result = record.SaveGameData(match)) {
        MatchSummary& summary = engine().State<MatchSummary>();
        summary = MatchSummary{};
        summary.pending = true;
        summary.isWin = isWin;
        summary.score = score;
        summary.maxCombo = maxComboCnt;
        summary.playTimeSeconds = result->playTimeSeconds;
        summary.ratingBefore = ratingBefore;
        summary.ratingAfter = result->mmr;
        const int top = int(Difficulty::Impossible);
        summary.levelCount = top + 1;
        const Difficulty level = AIDifficulty::LevelForRating(result->mmr);
        summary.levelTop = AIDifficulty::RatingTop(level);
        summary.levelFloor =
            level == Difficulty::VeryEasy ? 0 : AIDifficulty::RatingTop(Difficulty(int(level) - 1)) + 1;
        // As the next match chooses: a boost still owed raises the rating's level by one or two.
        summary.boostPending = result->boostCnt > 0;
        summary.nextLevel = summary.boostPending ? std::min(int(level) + 1, top) : int(level);
        summary.nextLevelHigh = summary.boostPending ? std::min(int(level) + 2, top) : int(level);
        summary.newBestScore = score > bestScore;
        summary.newBestCombo = maxComboCnt > bestCombo;
        summary.newBestTime = result->playTimeSeconds > bestTime;
    }
}

}  // namespace swerve
