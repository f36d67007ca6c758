// RacketAI: moves the computer's racket in a match against the computer. RacketCtrl on the same
// object still measures the racket's curve amount and answers the ball; this only decides where
// the racket goes.
//
// Axes and units: x sideways, y up, world units; the racket stays in its plane z = firstZ of its
// RacketCtrl and inside the square |x| <= 1, |y| <= 1 around the stage axis (a fixed bound, not
// the player's maxMoveValue). Speeds are world units per second.
//
// The computer does not predict the ball. Every frame it moves towards the ball's present x and y
// plus an offset, by at most speed x frame time:
//   - normally the offset is a slowly turning random aim offset and the speed a random speed
//     redrawn every 0.1 to 0.3 s, times a far-boost factor while the ball is far away;
//   - during a curve try (started by chance when the ball enters the trigger volume in front of
//     the racket) it rushes at its curve speed towards the ball shifted by about one unit on each
//     axis, a fresh shift every frame, so that the racket is moving fast when the ball arrives;
//   - each hit of the player's racket halves the speed for a random time (Slow).
//
// Time: every wait counts real time, so the timers run through the pause after a point; the
// per-frame steps use the game-time frame length, so the racket stands still while the game does.
// The frame time is 0 while the time scale is 0: a RunAI in that state runs no chase for the serve.
//
// Random draws come from the shared generator, and a match from a fixed seed must replay exactly,
// so their order is fixed: RunAI draws the speed, then the curve speed, then the chase's first
// step (four, during a curve try) and the speed sequence's first round (offset, speeds, wait).
//
// Sections: template references / tuning (written by AIDifficulty) / running state / operations /
// engine handlers.
#pragma once

#include "ai/AIDifficulty.h"
#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"

namespace swerve {

class BoxCollider;
class Collider;
class RacketCtrl;
struct Collision;

class RacketAI : public ComponentT<RacketAI> {
public:
    // Half the side of the square the racket's centre stays in, world units.
    static constexpr float MOVE_LIMIT = 1.0f;

    // ---- template references ----
    Ref<RacketCtrl> racketCtrl;         // the controller of the same racket
    Ref<BoxCollider> tryCurveCollider;  // the trigger volume that starts curve tries (layout only)

    // ---- tuning: the level's values, written by AIDifficulty at creation ----
    Difficulty GetDifficulty() const { return difficulty; }
    void SetDifficulty(Difficulty level) { difficulty = level; }
    float Speed() const { return nowSpeed; }
    void SetSpeed(float v) { nowSpeed = v; }
    float CurveSpeed() const { return curveSpeed; }
    void SetCurveSpeed(float v) { curveSpeed = v; }
    float TryCurvePercentage() const { return tryCurvePercentage; }
    void SetTryCurvePercentage(float v) { tryCurvePercentage = v; }
    float MinAISpeed() const { return minAISpeed; }
    void SetMinAISpeed(float v) { minAISpeed = v; }
    float MaxAISpeed() const { return maxAISpeed; }
    void SetMaxAISpeed(float v) { maxAISpeed = v; }
    float MinCurveSpeed() const { return minCurveSpeed; }
    void SetMinCurveSpeed(float v) { minCurveSpeed = v; }
    float MaxCurveSpeed() const { return maxCurveSpeed; }
    void SetMaxCurveSpeed(float v) { maxCurveSpeed = v; }
    float SlowTime() const { return slowTime; }
    void SetSlowTime(float v) { slowTime = v; }
    float MinStupidVecValue() const { return minStupidVecValue; }
    void SetMinStupidVecValue(float v) { minStupidVecValue = v; }
    float MaxStupidVecValue() const { return maxStupidVecValue; }
    void SetMaxStupidVecValue(float v) { maxStupidVecValue = v; }
    float FarBoostSpeed() const { return farBoostSpeed; }
    void SetFarBoostSpeed(float v) { farBoostSpeed = v; }
    float FarBoostTime() const { return farBoostTime; }
    void SetFarBoostTime(float v) { farBoostTime = v; }
    float FarBoostDetectDistance() const { return farBoostDetectDistance; }
    void SetFarBoostDetectDistance(float v) { farBoostDetectDistance = v; }
    float FarBoostDelay() const { return farBoostDelay; }
    void SetFarBoostDelay(float v) { farBoostDelay = v; }

    // ---- running state ----
    bool IsRunAI() const { return isRunAI; }
    bool IsTryCurve() const { return isTryCurve; }
    float NowFarBoostSpeed() const { return nowFarBoostSpeed; }
    Vector3 RandPosit() const { return randPosit; }
    Vector3 StupidVec() const { return stupidVec; }
    ObjectHandle BallTr() const { return ballTr; }

    // ---- operations ----
    // The ball of the current round; the match sets it at the start of every round.
    void SetBallTr(ObjectHandle ball) { ballTr = ball; }
    // Starts the chase: a fresh speed, then the move, aim-offset, speed and far-boost sequences.
    // Called once per serve, after StopAI; a second call while running starts a second set and
    // keeps only the new handles.
    void RunAI();
    // Stops the four sequences. Running slow-downs go on, the far-boost factor and a curve try
    // stay as they are.
    void StopAI();
    // nowSpeed in [minAISpeed, maxAISpeed], then curveSpeed in [minCurveSpeed, maxCurveSpeed].
    void SetAIRandSpeed();
    // A new target for the aim offset; each axis is -s when its coin is 0.
    void SetRandPosit();
    // The shift of a curve try; each axis is -1 when its coin is 0, else 0.8 to 1.
    Vector3 GetHighRandPosit();
    // The player's racket hit the ball: starts one slow-down.
    void OnHitBallByMyRacket();
    // Halves the speed, waits 0 to slowTime seconds, then doubles whatever the speed is by then.
    // Overlapping slow-downs each halve and later double. Start it with StartSequence (or through
    // OnHitBallByMyRacket), so that it belongs to this racket.
    Sequence Slow();

    // ---- engine handlers ----
    void RemapReferences(const CloneMap& map) override;
    // The ball entering the trigger volume may start a curve try; leaving it, or touching the
    // racket, ends one. Only while the AI runs.
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnCollisionEnter(const Collision& collision) override;

private:
    Sequence MoveAI();
    Sequence ChangeRandVec();
    Sequence ChangeRandSpeed();
    Sequence FarBoost();
    Object& RacketObject() const;
    static bool IsBall(const Object& other);

    float nowSpeed = 0;
    float nowFarBoostSpeed = 1;
    float farBoostSpeed = 0;
    float farBoostTime = 0;
    float farBoostDelay = 0;
    float farBoostDetectDistance = 0;
    float curveSpeed = 0;
    float tryCurvePercentage = 0;
    float minAISpeed = 0;
    float maxAISpeed = 0;
    float minCurveSpeed = 0;
    float maxCurveSpeed = 0;
    float slowTime = 0;
    float minStupidVecValue = 0;
    float maxStupidVecValue = 0;
    bool isRunAI = false;
    bool isTryCurve = false;
    Difficulty difficulty = Difficulty::VeryEasy;
    Vector3 randPosit;
    Vector3 stupidVec;
    SequenceHandle moveSequence;
    SequenceHandle changeVecSequence;
    SequenceHandle changeSpeedSequence;
    SequenceHandle farBoostSequence;
    ObjectHandle ballTr;
};

}  // namespace swerve
