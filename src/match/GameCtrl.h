// GameCtrl: runs one match on the match screen. At creation it lays out the stage, creates the
// rackets and wires the display; then it runs the match as timed sequences: the start, and per
// point a round (new ball, random serving side), a serve and a point that takes a life and either
// starts the next round or ends the match. It keeps the player's score and combo.
//
// The match's own waits count real time, so they run through the pause after each point, when
// the game's time scale is 0.
#pragma once

#include <cstdint>

#include "match/DelayFilter.h"
#include "match/MatchHandshake.h"
#include "match/MatchRole.h"
#include "match/MatchWire.h"
#include "match/StageBounds.h"
#include "match/Stopwatch.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "run/GameTypes.h"

namespace swerve {

class BallCtrl;
class CameraShake;
class PointBurst;
class GameUICtrl;
class GuideLine;
class Joystick;
class ObjPooler;
class RacketAI;
class RacketCtrl;
class SFXManager;
class StageSizeBuilder;
class TouchUI;

class GameCtrl : public ComponentT<GameCtrl> {
public:
    // ---- editor values ----
    ObjectHandle myRacketTemplate;
    ObjectHandle aiRacketTemplate;
    ObjectHandle ballTemplate;
    Ref<GuideLine> guideLine;
    ObjectHandle wallCFXTr;
    // The looks of the camera's end of the stage (the wall effect among them): the guest turns
    // them with its camera.
    ObjectHandle endLooksTr;
    Ref<TouchUI> touchUI;
    Ref<Joystick> joystick;
    Ref<GameUICtrl> uiCtrl;
    // The feel of a hit and a point: the camera's shake, the sparks where a point is decided.
    Ref<CameraShake> cameraShake;
    Ref<PointBurst> pointBurst;
    Ref<ObjPooler> objPooler;
    Ref<StageSizeBuilder> ssb;
    ObjectHandle lateProfileView;  // the match screen's stand-in for the lobby's matchmaking view
    bool isAIBattle = true;

    // ---- events ----
    Event<int> OnChangeScore;
    Event<int> OnCombo;
    Event<> OnDisableCombo;

    // ---- called by the ball ----
    // Adds to the player's score; its pop-up shows where the ball is (or was, at `at`).
    void AddScore(int amount);
    void AddScore(int amount, Vector3 at);
    // The point of this ball is decided: won by this player or lost; its sparks show where the ball
    // is (or was, at `at`).
    void ScorePoint(bool won);
    void ScorePoint(bool won, Vector3 at);
    int TriggerCombo();
    void DisableCombo();
    void OnNotice(int curveLv);
    void StopAI();
    // Every curve this copy of the ball bent: the player's own, and the opponent's.
    void NoteCurve(bool mine) { ++(mine ? ownCurves : otherCurves); }
    int OwnCurves() const { return ownCurves; }
    int OtherCurves() const { return otherCurves; }

    // ---- called by the network callbacks ----
    // Ends the match once: later calls (a "player left" after a "disconnected") change nothing.
    void EndGame(bool isWin);
    // This device lost the room during a networked match: no win, no result, back to the lobby
    // with a notice. Ignored once the match has ended.
    void ConnectionLost();

    // ---- networked match ----
    // The wire (net/MatchLink) is handed over before Awake; without one the match is against the
    // computer. What comes in through it: the handshake and the round's ball, with its sender
    // told apart (an actor id; whether it is the host, or this device); what only the host may
    // decide is dropped from anyone else.
    void SetWire(MatchWire* w) { wire = w; }
    MatchWire* Wire() const { return wire; }
    void TakeLoadComplete(int32_t sender);
    void TakeSeed(int32_t seed, bool fromHost);
    void TakeEnemyRacket();
    void TakeBallRequest(int32_t direction, bool fromSelf);
    // The round's ball as made through the room (the newest networked one); null: none there.
    void TakeBallMade(BallCtrl* found, int32_t direction, bool fromHost);
    const MatchHandshake& Handshake() const { return handshake; }
    // The one-way delay both devices use, smoothed by the host; milliseconds, 0..MAX_DELAY_MS.
    int64_t NetworkDelayMs() const { return networkDelayMs; }
    void SetNetworkDelayMs(int64_t ms);
    // The host's filter of delay samples: adds one and returns the match's estimate.
    int64_t AddPingSample(int64_t ms) { return pingFilter.Add(ms); }
    // The host answers a guest's ping at most every PING_ANSWER_SECONDS of real time.
    static constexpr double PING_ANSWER_SECONDS = 0.5;
    bool TakePingAnswer(double now) {
        if (now - lastPingAnswer < PING_ANSWER_SECONDS) return false;
        lastPingAnswer = now;
        return true;
    }
    // Where a ball can be, for checking positions the other device sends.
    const StageBounds& Stage() const { return stageBounds; }
    // Balls made so far this match (the networked ball of each round counts once).
    int BallsMade() const { return ballsMade; }

    // ---- the pause panel (the back key or the pause button) ----
    // Against the computer a pause stops the match: game time, the player's racket and the
    // match's own waits, so a serve or the next round does not go on behind the panel. In a
    // networked match the other device plays on, so the panel opens over a running match.
    void Pause();
    void Resume();
    // Gives the match up: it ends as a defeat, recorded exactly as losing the last point would.
    void Forfeit();
    bool IsPaused() const { return paused; }

    bool DecreasePoint(bool isGetPoint);
    void SetEvent();

    // ---- properties ----
    Stopwatch& GetStopwatch() { return stopwatch; }
    bool IsEndGame() const { return isEndGame; }
    // Once the match has ended: whether the player won it (on points, or by the other's leaving).
    bool EndedInWin() const { return endedInWin; }
    void SetIsEndGame(bool v) { isEndGame = v; }
    RacketCtrl* EnemyRacket() const { return enemyRacket.Get(); }
    RacketCtrl* MyRacket() const { return myRacket.Get(); }
    BallCtrl* NowBall() const;
    int Score() const { return score; }
    int ComboCnt() const { return comboCnt; }
    int MaxComboCnt() const { return maxComboCnt; }
    int MyLife() const { return myLife; }
    int EnemyLife() const { return enemyLife; }
    bool IsHost() const { return isHost; }
    // Decided once at creation; see MatchRole.
    MatchRole Role() const { return matchRole; }
    RacketAI* RacketAi() const { return racketAi.Get(); }

    // Records the result of a match against the computer; see its definition.
    virtual void SaveGameData(bool isWin);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

protected:
    // Real time that leaves out the time spent paused; the match's waits use it.
    Sequence WaitMatchTime(double seconds);

    virtual Sequence RoundStartProcess();
    virtual Sequence PointProcess(bool isGetPoint, Vector3 at);
    Sequence GameStartProcess();
    Sequence ServeWaiting(Ref<RacketCtrl> serveRacket);  // checked: it waits 1.5 s
    Sequence EndGameProcess(bool isWin);

private:
    void HandRoleToTemplates();
    void SetUpNetworked();
    void MeasureStage();
    Sequence NetworkedStart();
    void HandshakeFailed();
    void BackToLobby(const char* noticeKey);
    // The end of every match, however it ended: the lobby learns what kind of match it follows.
    void LeaveMatch(GameState endState);
    void SetRacketData();
    void SetNowBallData(int direction);
    // The time scale the match asks for; a pause holds it at 0 until the player resumes.
    void SetMatchTimeScale(float scale);

    SFXManager* sfxMgr = nullptr;
    Ref<BallCtrl> nowBall;
    Stopwatch stopwatch;
    int myLife = 3;
    int enemyLife = 3;
    int firstMyLife = 3;  // as the match started: the points tally counts from them
    int firstEnemyLife = 3;
    int score = 0;
    int comboCnt = 0;
    int maxComboCnt = 0;
    int ownCurves = 0;
    int otherCurves = 0;
    bool isEndGame = false;
    // Checked references: in a networked match a racket goes with the player who leaves, and a
    // plain pointer would then point at freed memory.
    Ref<RacketCtrl> myRacket;
    Ref<RacketCtrl> enemyRacket;
    Ref<RacketAI> racketAi;
    int loadCompleteCnt = 0;
    MatchHandshake handshake;
    MatchWire* wire = nullptr;
    int64_t networkDelayMs = 0;
    bool endedInWin = false;
    DelayFilter pingFilter;
    double lastPingAnswer = -1e9;
    StageBounds stageBounds;
    int ballsMade = 0;
    bool isHost = false;
    MatchRole matchRole = MatchRole::Computer;
    bool slowSubscribed = false;
    bool paused = false;
    bool controlBeforePause = false;
    float matchTimeScale = 1;
    double pausedSince = 0;
    double pausedSeconds = 0;  // in all the pauses so far
    SubscriptionId scoreSubscription = 0;
    SubscriptionId comboSubscription = 0;
    SubscriptionId disableComboSubscription = 0;
};

}  // namespace swerve
