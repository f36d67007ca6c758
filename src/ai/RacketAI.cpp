#include "ai/RacketAI.h"

#include "match/GameLayers.h"
#include "platform/math/Mathf.h"
#include "platform/math/Vector2.h"
#include "platform/physics/Collider.h"
#include "racket/RacketCtrl.h"

namespace swerve {

namespace {
Vector2 Flat(Vector3 v) { return Vector2(v.x, v.y); }
}  // namespace

void RacketAI::RemapReferences(const CloneMap& map) {
    racketCtrl.Remap(map);
    tryCurveCollider.Remap(map);
}

Object& RacketAI::RacketObject() const {
    RacketCtrl* ctrl = racketCtrl.Get();
    return ctrl ? ctrl->object() : object();
}

bool RacketAI::IsBall(const Object& other) { return other.layer() == GameLayers::Ball; }

// ---- operations -----------------------------------------------------------------------------

void RacketAI::RunAI() {
    isRunAI = true;
    SetAIRandSpeed();
    moveSequence = StartSequence(MoveAI());
    changeVecSequence = StartSequence(ChangeRandVec());
    changeSpeedSequence = StartSequence(ChangeRandSpeed());
    farBoostSequence = StartSequence(FarBoost());
}

void RacketAI::StopAI() {
    isRunAI = false;
    if (moveSequence) StopSequence(moveSequence);
    if (changeVecSequence) StopSequence(changeVecSequence);
    if (changeSpeedSequence) StopSequence(changeSpeedSequence);
    if (farBoostSequence) StopSequence(farBoostSequence);
}

void RacketAI::SetAIRandSpeed() {
    Random& random = engine().random();
    nowSpeed = random.Range(minAISpeed, maxAISpeed);
    curveSpeed = random.Range(minCurveSpeed, maxCurveSpeed);
}

void RacketAI::SetRandPosit() {
    // Draw order: r1, k1, r2, k2, s. A coin of 0 gives exactly -s, so the offset leans towards
    // negative x and y; the levels are tuned with that lean.
    Random& random = engine().random();
    const float r1 = random.Range(0.3f, 1.0f);
    const int k1 = random.Range(0, 2);
    const float r2 = random.Range(0.3f, 1.0f);
    const int k2 = random.Range(0, 2);
    const float s = random.Range(minStupidVecValue, maxStupidVecValue);
    randPosit =
        Vector3((2.0f * r1 * static_cast<float>(k1) - 1.0f) * s, (2.0f * r2 * static_cast<float>(k2) - 1.0f) * s, 0.0f);
}

Vector3 RacketAI::GetHighRandPosit() {
    // Draw order: r1, k1, r2, k2.
    Random& random = engine().random();
    const float r1 = random.Range(0.9f, 1.0f);
    const int k1 = random.Range(0, 2);
    const float r2 = random.Range(0.9f, 1.0f);
    const int k2 = random.Range(0, 2);
    return Vector3(2.0f * r1 * static_cast<float>(k1) - 1.0f, 2.0f * r2 * static_cast<float>(k2) - 1.0f, 0.0f);
}

void RacketAI::OnHitBallByMyRacket() { StartSequence(Slow()); }

// ---- the sequences --------------------------------------------------------------------------

Sequence RacketAI::MoveAI() {
    // Started while the game stands still (time scale 0): no chase for this serve.
    if (engine().deltaTime() == 0.0f) co_return;
    for (;;) {
        const Object* ball = engine().Get(ballTr);
        if (!ball) co_return;
        Object& racket = RacketObject();
        const Vector3 b = ball->position();
        const Vector3 p = racket.position();
        const float dt = engine().deltaTime();
        Vector2 target;
        float step;
        if (isTryCurve) {
            // The far boost does not apply: the curve speed alone sets how hard the racket swings.
            const Vector3 h = GetHighRandPosit();
            target = Vector2(b.x + h.x, b.y + h.y);
            step = curveSpeed * dt;
        } else {
            target = Vector2(b.x + stupidVec.x, b.y + stupidVec.y);
            step = nowSpeed * nowFarBoostSpeed * dt;
        }
        const Vector2 moved = Vector2::MoveTowards(Flat(p), target, step);
        const float z = racketCtrl ? racketCtrl->FirstZ() : p.z;
        racket.SetPosition(
            Vector3(Mathf::Clamp(moved.x, -MOVE_LIMIT, MOVE_LIMIT), Mathf::Clamp(moved.y, -MOVE_LIMIT, MOVE_LIMIT), z));
        co_await EndOfFrame();
    }
}

Sequence RacketAI::ChangeRandVec() {
    // The aim offset turns towards the latest random target by the frame time's fraction each
    // frame, so it drifts rather than jumps.
    while (engine().Exists(ballTr)) {
        stupidVec = Vector3::Slerp(stupidVec, randPosit, engine().deltaTime());
        co_await EndOfFrame();
    }
}

Sequence RacketAI::ChangeRandSpeed() {
    while (engine().Exists(ballTr)) {
        SetRandPosit();
        SetAIRandSpeed();
        co_await WaitRealtime(engine().random().Range(0.1f, 0.3f));
    }
}

Sequence RacketAI::FarBoost() {
    // The two lengths are taken as the sequence starts; a change reaches the next RunAI.
    const double delay = farBoostDelay;
    const double boostTime = farBoostTime;
    for (;;) {
        const Object* ball = engine().Get(ballTr);
        if (!ball) co_return;
        const float d = Vector2::Distance(Flat(ball->position()), Flat(RacketObject().position()));
        if (d > farBoostDetectDistance) {
            nowFarBoostSpeed = farBoostSpeed;
            co_await WaitRealtime(boostTime);
            nowFarBoostSpeed = 1.0f;
        }
        co_await WaitRealtime(delay);
    }
}

Sequence RacketAI::Slow() {
    nowSpeed *= 0.5f;
    co_await WaitRealtime(engine().random().Range(0.0f, slowTime));
    // Doubles the speed as it is now: a redraw in between is doubled too, until the next redraw.
    nowSpeed *= 2.0f;
}

// ---- engine handlers ------------------------------------------------------------------------

void RacketAI::OnTriggerEnter(Collider& other) {
    if (!isRunAI || !IsBall(other.object())) return;
    // 0..100 inclusive: even 0 % tries on 1 entry in 101; a failed roll keeps a try already going.
    const int n = engine().random().Range(0, 101);
    if (tryCurvePercentage >= static_cast<float>(n)) isTryCurve = true;
}

void RacketAI::OnTriggerExit(Collider& other) {
    if (isRunAI && IsBall(other.object())) isTryCurve = false;
}

void RacketAI::OnCollisionEnter(const Collision& collision) {
    if (isRunAI && collision.gameObject && IsBall(*collision.gameObject)) isTryCurve = false;
}

}  // namespace swerve
