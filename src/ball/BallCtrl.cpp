#include "ball/BallCtrl.h"

#include <cassert>

#include "fx/ObjPooler.h"
#include "fx/SFXManager.h"
#include "run/OptionManager.h"
#include "match/GameCtrl.h"
#include "platform/audio/AudioSource.h"
#include "platform/math/Color.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Layers.h"
#include "platform/render/MeshRenderer.h"
#include "racket/RacketCtrl.h"

namespace swerve {

BallCtrl::BallCtrl(const BallCtrl& other)
    : ComponentT<BallCtrl>(other),
      BallTuning(other),
      isHost(other.isHost),
      isAIBattle(other.isAIBattle) {}

// ---- creation -------------------------------------------------------------------------------

void BallCtrl::Awake() {
    rb = object().GetComponent<Rigidbody>();
    ados = object().GetComponent<AudioSource>();
    mr = object().GetComponentInChildren<MeshRenderer>(true);
    tr = object().GetComponentInChildren<TrailRenderer>(true);
    sfxMgr = SFXManager::GetInstance();
    if (ados) ados->volume = OptionManager::IsSfxOn() ? 1.0f : 0.0f;
    firstForwardSpeed = forwardSpeed;
    StartSequence(ChangeBallColor());
}

Sequence BallCtrl::ChangeBallColor() {
    if (!mr) co_return;
    const Color red(1, 0, 0, 1);
    Color c = mr->material.GetColor(FRESNEL_COLOR);
    while (!(c == red)) {
        c = Color::Lerp(mr->material.GetColor(FRESNEL_COLOR), red, (forwardSpeed - 4.0f) * 0.001f);
        mr->material.SetColor(FRESNEL_COLOR, c);
        if (tr) {
            tr->startColor = c;
            tr->endColor = c;
        }
        co_await WaitSeconds(COLOR_STEP_SECONDS);
    }
}

void BallCtrl::SetGameController(GameCtrl* gameController) {
    gameCtrl = gameController;
    objPooler = gameController ? gameController->objPooler.Get() : nullptr;
}

// ---- serve and reflection -------------------------------------------------------------------

void BallCtrl::ShotBall() {
    Random& random = engine().random();
    const float r = randShotRange;
    const float a = random.Range(-r, r);
    const float b = random.Range(-r, r);
    if (rb) rb->SetVelocity(Vector3(a, b, forwardSpeed * float(direction)));
    const float c = random.Range(-r, r);
    const float d = random.Range(-r, r);
    const float e = random.Range(-r, r);
    if (rb) rb->AddTorque(Vector3(c, d, e));
}

void BallCtrl::ReflectBall(Vector2 reflectVec) {
    if (!(isAIBattle || isHost)) return;  // a networked guest follows the host's ball
    if (rb) rb->SetVelocity(Vector3(reflectVec.x, reflectVec.y, forwardSpeed * float(direction)));
}

void BallCtrl::ImproveSpeed(float speed) {
    if (forwardSpeed >= MAX_SPEED) return;
    forwardSpeed += speed;
    wallReflectPower += speed * 0.1f;
}

void BallCtrl::ImproveForwardSpeedPercentage(float percent) {
    if (forwardSpeed >= MAX_SPEED) return;
    const float product = forwardSpeed * (1.0f + percent * 0.01f);
    const float increase = product < 0.75f ? product : 0.75f;
    wallReflectPower += increase * 0.5f;
    forwardSpeed += increase;
}

Vector3 BallCtrl::Velocity() const { return rb ? rb->velocity() : Vector3(0, 0, 0); }

void BallCtrl::SetPosition(Vector3 position) {
    if (rb) {
        rb->SetPosition(position);
    } else {
        object().SetPosition(position);
    }
}

// ---- contacts -------------------------------------------------------------------------------

void BallCtrl::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject) return;
    const Vector3 d = collision.arrivalVelocity.Normalized();
    const Vector3 n = collision.normal;
    Vector3 R = d - n * (2.0f * Vector3::Dot(d, n));
    const int layer = collision.gameObject->layer();

    if (layer == Layers::Racket) {
        if (isRacketHit) return;
        RacketCtrl* racket = collision.gameObject->GetComponent<RacketCtrl>();
        // Looked up before the guard is set: a guard set here would never be cleared, and the ball
        // would ignore every racket for the rest of the round.
        assert(racket && "every collider on the Racket layer needs a RacketCtrl");
        if (!racket) return;
        isRacketHit = true;
        hitRacket = racket;
        direction = racket->DirectIdx();
        racket->CollisionBall();
        if (racket->isMine && gameCtrl) gameCtrl->GetScore(10);
        ImproveSpeed(improveAmount_Normal);
        const Vector3 p = collision.point;
        const Vector3 h = Vector3(p.x, 0.75f * p.y, 0).Normalized();
        const Vector3 reflected = R * 0.7f + h * racketReflectPower;
        ReflectBall(Vector2(reflected.x, reflected.y));
        const Vector3 c = racket->CurveAmount();
        if (isAIBattle) TryCurve(c, racket->isMine);
        Invoke("RacketHitDisable", 0.1f, [this] { RacketHitDisable(); });
        if (objPooler) objPooler->GetHitRacketCFX(p);
        if (sfxMgr) sfxMgr->PlayBallSFX(ados, SFXType::hitRacket);
        return;
    }

    if (layer == Layers::Wall) {
        if (isCurve) {
            const int k = wallReflectCnt++;
            if (k == 0) {
                R = R + curveVelo * curveReflectPower;
            } else {
                R = R * wallReflectPower;
                StopCurve();
            }
        } else {
            R = R * wallReflectPower;
        }
        const float m = R.Magnitude();
        if (m < 2.5f) {
            R = R * (3.0f - m);
        } else if (m > 5.0f) {
            R = R.Normalized() * 5.0f;
        }
        ReflectBall(Vector2(R.x, R.y));
        if (objPooler) objPooler->GetHitWallCFX(collision.point);
        if (sfxMgr) sfxMgr->PlayBallSFX(ados, SFXType::hitWall);
        return;
    }

    if (layer == Layers::SingleWall) {
        direction = -direction;
        R = R * 1.2f;
        ReflectBall(Vector2(R.x, R.y));
        if (sfxMgr) sfxMgr->PlayBallSFX(ados, SFXType::hitRacket);
    }
}

void BallCtrl::OnTriggerEnter(Collider& other) {
    const Object& zone = other.object();
    if (!zone.CompareTag("WinZone") && !zone.CompareTag("DefeatZone")) return;
    // Points of a networked match are reported through the room by the peer that let the ball
    // through; until then only matches against the computer score here.
    if (!isAIBattle || !gameCtrl) return;
    gameCtrl->StopAI();
    gameCtrl->GetPoint(zone.name() == "EnemyZone");
}

// ---- curves ---------------------------------------------------------------------------------

BallCtrl::CurveType BallCtrl::GetCurveType(float g) {
    if (g <= 0.025f) return CurveType::None;
    if (g <= 0.055f) return CurveType::NormalCurve;
    if (g <= 0.085f) return CurveType::PowerCurve;
    return CurveType::SuperCurve;
}

void BallCtrl::StopCurve() {
    StopSequence(curveSequence);
    curveSequence = {};
    wallReflectCnt = 0;
    isCurve = false;
}

void BallCtrl::TryCurve(Vector3 curveAmount, bool isMyRacket) {
    StopCurve();
    const float g = Vector3(curveAmount.x, curveAmount.y, 0).Magnitude();
    const CurveType grade = GetCurveType(g);
    if (grade == CurveType::None) {
        if (isMyRacket && gameCtrl) gameCtrl->DisableCombo();
        if (forwardSpeed > 20.0f && forwardSpeed < MAX_SPEED) {
            forwardSpeed -= decreaseAmount;
            wallReflectPower -= decreaseAmount * 0.1f;
        }
        return;
    }
    if (isMyRacket) {
        switch (grade) {
            case CurveType::NormalCurve: SuccessCurve(0, 50, improvePerAmount_Curve); break;
            case CurveType::PowerCurve: SuccessCurve(1, 75, improvePerAmount_PowerCurve); break;
            default: SuccessCurve(2, 150, improvePerAmount_SuperCurve); break;
        }
    }
    curveSequence = StartSequence(Curve(Vector2(curveAmount.x, curveAmount.y)));
}

void BallCtrl::SuccessCurve(int curveLv, int score, float improveCurveValue) {
    ImproveForwardSpeedPercentage(improveCurveValue);
    NoticeCurve(curveLv, score);
}

void BallCtrl::NoticeCurve(int curveLv, int score) {
    if (!gameCtrl) return;
    const int combo = gameCtrl->TriggerCombo();
    gameCtrl->GetScore(combo < 3 ? score : score + combo * 10);
    gameCtrl->OnNotice(curveLv);
}

Vector2 BallCtrl::GetCurveVelocity(Vector2 curveVec) const {
    // Left to right, as the tuning was worked out: vec × power × speed factor × step.
    Vector2 v = curveVec * curvePower;
    v = v * SpeedAmount();
    return v * engine().fixedDeltaTime;
}

Sequence BallCtrl::Curve(Vector2 curveVec) {
    isCurve = true;
    Vector3 v = Velocity();
    v.x *= 0.7f;
    v.y *= 0.7f;
    if (rb) rb->SetVelocity(v);
    const Vector2 step = GetCurveVelocity(curveVec);
    curveVelo = Vector3(step.x, step.y, 0);
    for (;;) {
        if (engine().timeScale() == 0.0f || !isCurve) co_return;
        co_await NextFixedStep();
        if (!isCurve) co_return;
        Vector3 now = Velocity();
        now.x += curveVelo.x;
        now.y += curveVelo.y;
        if (rb) rb->SetVelocity(now);
    }
}

}  // namespace swerve
