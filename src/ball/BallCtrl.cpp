#include "ball/BallCtrl.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "fx/ObjPooler.h"
#include "fx/SFXManager.h"
#include "run/OptionManager.h"
#include "match/GameCtrl.h"
#include "platform/audio/AudioSource.h"
#include "platform/math/Color.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsSystem.h"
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
        const Vector2 out = WallBounce(R, isCurve, wallReflectCnt, curveVelo);
        if (isCurve && wallReflectCnt++ > 0) StopCurve();
        ReflectBall(out);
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

Vector2 BallCtrl::WallBounce(Vector3 R, bool curving, int wallsOfCurve, Vector3 push) const {
    // The first wall of a curve keeps the curve's push in the bounce; any other wall scales it.
    R = (curving && wallsOfCurve == 0) ? R + push * curveReflectPower : R * wallReflectPower;
    const float m = R.Magnitude();
    if (m < 2.5f) {
        R = R * (3.0f - m);
    } else if (m > 5.0f) {
        R = R.Normalized() * 5.0f;
    }
    return Vector2(R.x, R.y);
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

// ---- prediction -----------------------------------------------------------------------------

namespace {

constexpr float kStraightReach = 1000.0f;  // world units
constexpr float kContactSkin = 1e-3f;    // world units: a cast hit this close is a present contact
constexpr float kNearWall = 1.0f;          // no casts while |x| and |y| are within it

Vector3 Reflect(Vector3 d, Vector3 n) { return d - n * (2.0f * Vector3::Dot(d, n)); }

Vector3 MoveTowards(Vector3 from, Vector3 to, float distance) {
    const Vector3 d = to - from;
    const float length = d.Magnitude();
    if (length <= distance || length == 0.0f) return to;
    return from + d * (distance / length);
}

}  // namespace

bool BallCtrl::CastPath(Vector3 origin, Vector3 along, float maxDistance, SphereCastHit& hit) const {
    const PhysicsSystem& physics = PhysicsSystem::Of(engine());
    const float r = ballRadius * 0.5f;
    // Solid colliders of every layer, and the scoring zones' volumes (the only triggers that count:
    // the computer's reach box in front of its racket is no surface).
    SphereCastHit solid, zone;
    const bool metSolid = physics.SphereCast(origin, r, along, solid, maxDistance);
    const bool metZone = physics.SphereCast(origin, r, along, zone, maxDistance, Layers::Mask(Layers::Zone), true);
    if (!metSolid && !metZone) return false;
    hit = (metSolid && (!metZone || solid.distance <= zone.distance)) ? solid : zone;
    return true;
}

int BallCtrl::ExtrapolateInto(Vector3 pos, Vector3 velocity, int length, Vector3* out) const {
    int count = 0;
    Vector3 d = velocity.Normalized();
    if (d.SqrMagnitude() == 0.0f) return 0;
    SphereCastHit hit;
    bool met = CastPath(pos, d, kStraightReach, hit);
    for (int i = 0; i < length; ++i) {
        if (!met) break;
        pos = pos + d * hit.distance;
        const Vector3 reflected = Reflect(d, hit.normal);
        met = CastPath(pos, reflected, kStraightReach, hit);
        d = reflected.Normalized();
        out[count++] = pos;
    }
    return count;
}

std::vector<Vector3> BallCtrl::GetExtrapolateVector(Vector3 pos, Vector3 velocity, int length) const {
    std::vector<Vector3> list(size_t(std::max(length, 0)));
    list.resize(size_t(ExtrapolateInto(pos, velocity, length, list.data())));
    return list;
}

Vector3 BallCtrl::GetFutureVec(Vector3 pos, Vector3 velocity, int64_t ms) const {
    float travel = float(ms) / 1000.0f * velocity.Magnitude();
    std::array<Vector3, kMaxBounces> points;  // no allocation inside the contact handler
    const int n = ExtrapolateInto(pos, velocity, kMaxBounces, points.data());
    if (n == 0) return pos + velocity.Normalized() * travel;  // nothing ahead: straight on
    const float d0 = (points[0] - pos).Magnitude();
    if (travel <= d0) return MoveTowards(pos, points[0], travel);
    travel -= d0;
    for (int i = 0; i + 1 < n; ++i) {
        const float segment = (points[size_t(i + 1)] - points[size_t(i)]).Magnitude();
        if (travel <= segment) return MoveTowards(points[size_t(i)], points[size_t(i + 1)], travel);
        travel -= segment;
    }
    return points[size_t(n - 1)];
}

Vector3 BallCtrl::GetExtrapolateCurveVector(Vector3 pos, Vector3 velocity, Vector3 curveVec, int64_t ms,
                                            bool& isEndCurve) {
    ms = std::clamp<int64_t>(ms, 0, MAX_PREDICTION_MS);
    const float dt = engine().fixedDeltaTime;
    const Vector2 c = GetCurveVelocity(Vector2(curveVec.x, curveVec.y));
    isEndCurve = false;
    const int n = int(std::floor(float(ms) / (dt * 1000.0f)));
    Vector3 p = pos;
    Vector3 v = velocity;
    const PhysicsSystem& physics = PhysicsSystem::Of(engine());
    const Vector3 push(c.x, c.y, 0);
    empWallReflectCnt = wallReflectCnt;
    // The stage reports a contact only when it begins: a ball pressed into a wall by its curve
    // slides along it without a new bounce until it moves away, so the simulation does the same.
    Vector3 touching(0, 0, 0);
    for (int i = 1; i <= n; ++i) {
        v = v + push;
        if (touching.SqrMagnitude() > 0.0f) {
            const float into = Vector3::Dot(v, touching);
            if (into <= 0.0f) {
                v = v - touching * into;
            } else {
                touching = Vector3(0, 0, 0);
            }
        }
        const Vector3 before = p;
        const Vector3 step = v * dt;
        p = p + step;
        if (std::fabs(p.x) <= kNearWall && std::fabs(p.y) <= kNearWall) continue;
        // Cast along the step from where it began: a cast from where it ends would start inside
        // the wall, and casts skip what they start in, so a fast sideways ball would pass through.
        // Only a contact within this step bounces, as on the stage; one further ahead would bounce
        // the simulated ball a step early.
        SphereCastHit hit;
        const bool met = physics.SphereCast(before, ballRadius * 0.5f, v, hit, step.Magnitude());
        if (!met || !hit.collider || !hit.collider->object().CompareTag("Wall")) continue;
        p = before + v.Normalized() * hit.distance;
        const bool alreadyTouching = hit.distance <= kContactSkin;
        touching = hit.normal;
        if (alreadyTouching) {
            // Resting on the wall from the start (the contact that put it there has been
            // reported): it slides, it does not bounce again.
            v = v - touching * Vector3::Dot(v, touching);
            continue;
        }
        // The bounce the contact handler makes there, bounded as the real ball's is.
        const Vector3 R = Reflect(v.Normalized(), hit.normal);
        const Vector2 out = WallBounce(R, true, empWallReflectCnt, push);
        v = Vector3(out.x, out.y, v.z);
        if (++empWallReflectCnt >= 2) {
            // The curve's second wall ends it; from here the ball travels straight.
            empWallReflectCnt = 0;
            const auto left = int64_t(float(n - i) * dt * 1000.0f);
            const Vector3 q = GetFutureVec(p, v, left);
            p.x = q.x;
            p.y = q.y;
            isEndCurve = true;
            break;
        }
    }
    const Vector3 along = rb ? GetFutureVec(rb->position(), rb->velocity(), ms) : GetFutureVec(pos, velocity, ms);
    return Vector3(p.x, p.y, along.z);
}

}  // namespace swerve
