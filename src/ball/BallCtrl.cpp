#include "ball/BallCtrl.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "fx/ObjPooler.h"
#include "fx/SFXManager.h"
#include "match/GameCtrl.h"
#include "match/GameLayers.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/math/Color.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/MeshRenderer.h"
#include "racket/RacketCtrl.h"
#include "run/OptionManager.h"

namespace swerve {

BallCtrl::BallCtrl(const BallCtrl& other)
    : ComponentT<BallCtrl>(other), BallTuning(other), isHost(other.isHost), isAIBattle(other.isAIBattle) {}

// ---- creation -------------------------------------------------------------------------------

void BallCtrl::Awake() {
    rb = object().GetComponent<Rigidbody>();
    ados = object().GetComponent<AudioSource>();
    mr = object().GetComponentInChildren<MeshRenderer>(true);
    tr = object().GetComponentInChildren<TrailRenderer>(true);
    if (tr) trailSeconds = tr->time;
    sfxMgr = engine().Service<SFXManager>();
    if (ados) ados->volume = OptionManager::IsSfxOn() ? 1.0f : 0.0f;
    firstForwardSpeed = forwardSpeed;
    StartSequence(ChangeBallColor());
    StartSequence(ActAfterSteps());
}

void BallCtrl::AfterStep(std::function<void()> act) {
    // Inside the step a score would open its pop-up, a sound start and a message leave while the
    // stage is half moved; outside it (a message from the other device) there is no step to wait for.
    if (engine().inFixedStep()) {
        afterStep.push_back(std::move(act));
    } else {
        act();
    }
}

Sequence BallCtrl::ActAfterSteps() {
    // Resumed right after each physics step, before the next step's updates, so whatever a contact
    // set off has happened by the time anything moves again.
    for (;;) {
        co_await NextFixedStep();
        for (size_t i = 0; i < afterStep.size(); ++i) {
            auto act = std::move(afterStep[i]);
            act();
        }
        afterStep.clear();
    }
}

Sequence BallCtrl::ChangeBallColor() {
    if (!mr) co_return;
    const Color red(1, 0, 0, 1);
    Color c = mr->material.GetColor(FRESNEL_COLOR);
    while (!(c == red)) {
        c = Color::Lerp(mr->material.GetColor(FRESNEL_COLOR), red,
                        (forwardSpeed - REDDEN_FROM_SPEED) * REDDEN_PER_SPEED);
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

void BallCtrl::Serve() {
    Random& random = engine().random();
    const float r = randShotRange;
    const float a = random.Range(-r, r);
    const float b = random.Range(-r, r);
    launch = Vector3(a, b, forwardSpeed * float(direction));
    if (rb) rb->SetVelocity(launch);
    const float c = random.Range(-r, r);
    const float d = random.Range(-r, r);
    const float e = random.Range(-r, r);
    if (rb) rb->AddTorque(Vector3(c, d, e));
    served = true;
}

void BallCtrl::ReflectBall(Vector2 reflectVec) {
    // Both copies of a networked match bounce: a copy that kept the engine's velocity would slide
    // along the wall; the guest's is drawn towards the host's between hits.
    if (rb) rb->SetVelocity(Vector3(reflectVec.x, reflectVec.y, forwardSpeed * float(direction)));
}

void BallCtrl::ImproveSpeed(float speed) {
    if (forwardSpeed >= MAX_SPEED) return;
    forwardSpeed += speed;
    wallReflectPower += speed * WALL_POWER_PER_SPEED;
}

void BallCtrl::ImproveForwardSpeedPercentage(float percent) {
    if (forwardSpeed >= MAX_SPEED) return;
    const float product = forwardSpeed * (1.0f + percent * 0.01f);
    const float increase = product < CURVE_SPEEDUP_CAP ? product : CURVE_SPEEDUP_CAP;
    wallReflectPower += increase * WALL_POWER_PER_CURVE_SPEEDUP;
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

    if (layer == GameLayers::Racket) {
        if (isRacketHit) return;
        RacketCtrl* racket = collision.gameObject->GetComponent<RacketCtrl>();
        // Looked up before the guard is set: a guard set here would never be cleared, and the ball
        // would ignore every racket for the rest of the round.
        assert(racket && "every collider on the Racket layer needs a RacketCtrl");
        if (!racket) return;
        isRacketHit = true;
        hitRacket = racket;
        direction = racket->DirectIdx();
        const Vector3 p = collision.point;
        const Vector3 at = object().position();
        Ref<RacketCtrl> struck(racket);
        AfterStep([struck] {
            if (RacketCtrl* r = struck.Get()) r->CollisionBall();
        });
        if (racket->isMine && gameCtrl) AfterStep([this, at] { gameCtrl->AddScore(HIT_SCORE, at); });
        ImproveSpeed(improveAmount_Normal);
        const Vector3 h = Vector3(p.x, HIT_HEIGHT_WEIGHT * p.y, 0).Normalized();
        const Vector3 reflected = R * RACKET_KEEPS_ARRIVAL + h * racketReflectPower;
        ReflectBall(Vector2(reflected.x, reflected.y));
        const Vector3 c = racket->CurveAmount();
        // A hit counts once its striker's device has decided it: here for the own racket; the
        // other's racket copy lags behind the real one, and its decision comes with its hit.
        if (racket->isMine || isAIBattle) {
            ++hitCount;
            following = false;  // the host's last state is of the ball before this hit
        }
        if (isAIBattle) {
            TryCurve(c, racket->isMine);
        } else if (racket->isMine && IsNetworked()) {
            HandOffRacketHit(*racket, collision.time);
        } else if (IsNetworked() && isHost && guestPassAt < 0) {
            // The host's copy met its copy of the guest's racket: the guest's own word must follow.
            guestPassAt = wire->Now();
        }
        Invoke("RacketHitDisable", RACKET_GUARD_SECONDS, [this] { RacketHitDisable(); });
        // The hit rings higher as the ball speeds up and the combo grows (the combo as this
        // hit's curve left it, so read when the sound plays).
        const float speed = forwardSpeed;
        AfterStep([this, p, speed] {
            if (objPooler) objPooler->GetHitRacketCFX(p);
            if (sfxMgr) {
                sfxMgr->PlayBallSFX(ados, SFXType::hitRacket,
                                    SFXManager::RacketHitPitchStep(speed, gameCtrl ? gameCtrl->ComboCnt() : 0));
            }
        });
        OnContact.Invoke(collision);
        return;
    }

    if (layer == GameLayers::Wall) {
        const Vector2 out = WallBounce(R, isCurve, wallReflectCnt, curveVelo);
        if (isCurve && wallReflectCnt++ > 0) StopCurve();
        ReflectBall(out);
        const Vector3 p = collision.point;
        AfterStep([this, p] {
            if (objPooler) objPooler->GetHitWallCFX(p);
            if (sfxMgr) sfxMgr->PlayBallSFX(ados, SFXType::hitWall);
        });
        OnContact.Invoke(collision);
        return;
    }

    if (layer == GameLayers::SingleWall) {
        direction = -direction;
        R = R * SINGLE_WALL_BOOST;
        ReflectBall(Vector2(R.x, R.y));
        AfterStep([this] {
            if (sfxMgr) sfxMgr->PlayBallSFX(ados, SFXType::hitRacket);
        });
    }
}

void BallCtrl::OnTriggerEnter(Collider& other) {
    const Object& zone = other.object();
    if (!zone.CompareTag("WinZone") && !zone.CompareTag("DefeatZone")) return;
    if (!gameCtrl) return;
    if (IsNetworked()) {
        // Only the device whose own end it is reports, once; the point is taken when the report
        // comes back through the room, so both devices take it in the same order.
        const bool ownZone = isHost ? zone.name() == "MyZone" : zone.name() == "EnemyZone";
        if (isHost && !ownZone && !pointDecided && guestPassAt < 0) guestPassAt = wire->Now();
        if (!ownZone || pointReported || pointDecided) return;
        ReportPoint(isHost);
        return;
    }
    if (!isAIBattle) return;
    const bool won = zone.name() == "EnemyZone";
    const Vector3 at = object().position();
    AfterStep([this, won, at] {
        gameCtrl->StopAI();
        gameCtrl->ScorePoint(won, at);
    });
}

Vector2 BallCtrl::WallBounce(Vector3 R, bool curving, int wallsOfCurve, Vector3 push) const {
    // The first wall of a curve keeps the curve's push in the bounce; any other wall scales it.
    R = (curving && wallsOfCurve == 0) ? R + push * curveReflectPower : R * wallReflectPower;
    const float m = R.Magnitude();
    if (m < WALL_BOUNCE_MIN) {
        R = R * (WALL_BOUNCE_LIFT - m);
    } else if (m > WALL_BOUNCE_MAX) {
        R = R.Normalized() * WALL_BOUNCE_MAX;
    }
    return Vector2(R.x, R.y);
}

// ---- curves ---------------------------------------------------------------------------------

BallCtrl::CurveType BallCtrl::GetCurveType(float g) {
    if (g <= CURVE_GRADE_NORMAL) return CurveType::None;
    if (g <= CURVE_GRADE_POWER) return CurveType::NormalCurve;
    if (g <= CURVE_GRADE_SUPER) return CurveType::PowerCurve;
    return CurveType::SuperCurve;
}

void BallCtrl::StopCurve() {
    StopSequence(curveSequence);
    curveSequence = {};
    wallReflectCnt = 0;
    isCurve = false;
    if (tr && tr->time > trailSeconds) {
        StopSequence(trailSequence);
        trailSequence = StartSequence(RetractTrail());
    }
}

Sequence BallCtrl::RetractTrail() {
    while (tr && tr->time > trailSeconds) {
        co_await NextFrame();
        tr->time = std::max(trailSeconds, tr->time - engine().deltaTime() * TRAIL_RETRACT_RATE);
    }
}

void BallCtrl::TryCurve(Vector3 curveAmount, bool isMyRacket) {
    StopCurve();
    const float g = Vector3(curveAmount.x, curveAmount.y, 0).Magnitude();
    const CurveType grade = GetCurveType(g);
    if (grade == CurveType::None) {
        if (isMyRacket && gameCtrl) AfterStep([this] { gameCtrl->DisableCombo(); });
        if (forwardSpeed > PLAIN_SLOWS_ABOVE && forwardSpeed < MAX_SPEED) {
            forwardSpeed -= decreaseAmount;
            wallReflectPower -= decreaseAmount * WALL_POWER_PER_SPEED;
        }
        return;
    }
    if (gameCtrl) AfterStep([this, isMyRacket] { gameCtrl->NoteCurve(isMyRacket); });
    if (isMyRacket) {
        switch (grade) {
            case CurveType::NormalCurve: SuccessCurve(0, NORMAL_CURVE_SCORE, improvePerAmount_Curve); break;
            case CurveType::PowerCurve: SuccessCurve(1, POWER_CURVE_SCORE, improvePerAmount_PowerCurve); break;
            default: SuccessCurve(2, SUPER_CURVE_SCORE, improvePerAmount_SuperCurve); break;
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
    const Vector3 at = object().position();
    AfterStep([this, curveLv, score, at] {
        const int combo = gameCtrl->TriggerCombo();
        gameCtrl->AddScore(combo < COMBO_BONUS_FROM ? score : score + combo * COMBO_BONUS_PER, at);
        gameCtrl->OnNotice(curveLv);
    });
}

Vector2 BallCtrl::GetCurveVelocity(Vector2 curveVec) const {
    // Left to right, as the tuning was worked out: vec × power × speed factor × step.
    Vector2 v = curveVec * curvePower;
    v = v * SpeedAmount();
    return v * engine().fixedDeltaTime;
}

Sequence BallCtrl::Curve(Vector2 curveVec) {
    isCurve = true;
    StopSequence(trailSequence);
    if (tr) tr->time = std::max(trailSeconds, CURVE_TRAIL_SECONDS);
    Vector3 v = Velocity();
    v.x *= CURVE_KEEPS_SIDEWAYS;
    v.y *= CURVE_KEEPS_SIDEWAYS;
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
constexpr float kContactSkin = 1e-3f;      // world units: a cast hit this close is a present contact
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
    const bool metZone = physics.SphereCast(origin, r, along, zone, maxDistance, Layers::Mask(GameLayers::Zone), true);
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
    return TravelAlong<kMaxBounces>(pos, velocity, ms);
}

template <int Bounces>
Vector3 BallCtrl::TravelAlong(Vector3 pos, Vector3 velocity, int64_t ms) const {
    float travel = float(ms) / 1000.0f * velocity.Magnitude();
    std::array<Vector3, Bounces> points;  // no allocation inside the contact handler
    const int n = ExtrapolateInto(pos, velocity, Bounces, points.data());
    if (n == 0) return pos + velocity.Normalized() * travel;  // nothing ahead: straight on
    const float d0 = (points[0] - pos).Magnitude();
    if (travel <= d0) return MoveTowards(pos, points[0], travel);
    travel -= d0;
    for (int i = 0; i + 1 < n; ++i) {
        const float segment = (points[size_t(i) + 1] - points[size_t(i)]).Magnitude();
        if (travel <= segment) return MoveTowards(points[size_t(i)], points[size_t(i) + 1], travel);
        travel -= segment;
    }
    return points[size_t(n - 1)];
}

Vector3 BallCtrl::CarryForward(Vector3 pos, Vector3 velocity, int64_t ms) const {
    // A ball near a corner meets two walls within a few centimetres: two bounces would stop it
    // short of where it is after a network delay.
    return TravelAlong<kCarryBounces>(pos, velocity, ms);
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

// ---- networked match ------------------------------------------------------------------------

double BallCtrl::PhysicsLag(float intoStep) const {
    const Engine& e = engine();
    const double stepEnd = e.inFixedStep() ? e.timeAsDouble() : double(e.fixedStepCount()) * e.fixedDeltaTime;
    const double at = e.inFixedStep() ? stepEnd - e.fixedDeltaTime + intoStep : stepEnd;
    return std::clamp(e.frameTimeAsDouble() - at, 0.0, MAX_TICK_AGE);
}

void BallCtrl::HandOffRacketHit(RacketCtrl& racket, float intoStep) {
    // The other device learns of the hit a delay late; a curve that ends within the delay is not
    // sent (where the ball will be by then already has its end).
    const Vector3 c = racket.CurveAmount();
    // Where the ball touched, stamped with when: the object still stands where the step began,
    // and the frame's clock runs up to two steps ahead of the contact. Either, at 20 units/s,
    // put the other copy up to 0.8 units off along the stage.
    const Vector3 p = rb ? rb->position() : object().position();
    const Vector3 v = Velocity();
    bool ended = true;
    if (GetCurveType(Vector2(c.x, c.y).Magnitude()) != CurveType::None)
        GetExtrapolateCurveVector(p, v, c, timeDelay, ended);
    RacketHit hit;
    hit.racket = racket.object().localPosition;
    hit.at = p;
    hit.velocity = v;
    hit.speed = double(forwardSpeed);
    hit.hits = int32_t(hitCount);
    hit.hitTime = wire->Now() - PhysicsLag(intoStep);
    if (!ended) hit.curve = c;
    AfterStep([this, hit] {
        if (wire) wire->SendHit(hit);
    });
    // The striker's copy bends now; its own message, should it come back, is not applied again.
    if (!ended) TryCurve(c, true);
}

void BallCtrl::ReportPoint(bool loserIsHost) {
    pointReported = true;
    const Vector3 at = object().position();
    AfterStep([this, at, loserIsHost] {
        if (wire) wire->SendPoint(at, loserIsHost);
    });
}

float BallCtrl::GuestPlaneZ() const {
    if (gameCtrl) {
        if (const RacketCtrl* enemy = gameCtrl->EnemyRacket()) return enemy->FirstZ();
        if (const RacketCtrl* mine = gameCtrl->MyRacket()) return -mine->FirstZ();
    }
    return 0;
}

void BallCtrl::WatchGuestEnd() {
    if (!served || pointDecided || pointReported || !gameCtrl || engine().timeScale() == 0.0f) return;
    const double now = wire->Now();
    const float gz = GuestPlaneZ();
    const int towardsGuest = gz > 0 ? 1 : -1;
    if (direction == towardsGuest && std::fabs(object().position().z - gz) <= GUEST_REACH) {
        guestApproachAt = now;
        guestApproachPos = object().position();
    }
    // Past the guest's racket with no hit yet: the host's copy waits at the far end for the word
    // (a late hit takes it from there) instead of flying on out of the stage.
    if (guestPassAt >= 0 && rb) {
        const float hold = std::min(std::fabs(gz) + GUEST_HOLD_BEYOND, gameCtrl->Stage().halfLength);
        const Vector3 p = object().position();
        if (p.z * float(towardsGuest) > hold) {
            if (isCurve) StopCurve();
            rb->SetVelocity(Vector3(0, 0, 0));
            rb->SetPosition(Vector3(p.x, p.y, hold * float(towardsGuest)));
        }
    }
    // Past the guest's racket and no word of a hit within the window: the guest let it through,
    // whether it says so or not.
    if (guestPassAt >= 0 && now - guestPassAt > GuestWindowSeconds()) {
        Log::Line(LogLevel::Warning, "ball: no hit from the guest ", GuestWindowSeconds(),
                  " s after the ball passed it; its point");
        ReportPoint(false);
    }
}

void BallCtrl::TakeRemoteHit(const RacketHit& hit) {
    if (pointDecided) return;
    float newSpeed = std::clamp(float(hit.speed), firstForwardSpeed, SPEED_CEILING);
    int newDirection = hit.velocity.z >= 0 ? 1 : -1;
    Vector3 v = hit.velocity;
    if (isHost) {
        // Only where and when the guest's racket could have met the ball: on its way to the
        // guest's end, near it, within the window; and the ball leaves the guest's racket, towards
        // the host, no faster than a hit makes it.
        if (wire->Now() - guestApproachAt > GuestWindowSeconds()) {
            Log::Line(LogLevel::Warning,
                      "ball: a racket hit from the guest while the ball was nowhere near it dropped");
            return;
        }
        const float gz = GuestPlaneZ();
        const Vector2 off(hit.at.x - guestApproachPos.x, hit.at.y - guestApproachPos.y);
        if (std::fabs(hit.at.z - gz) > GUEST_REACH || off.Magnitude() > GUEST_SIDEWAYS_SLACK) {
            Log::Line(LogLevel::Warning, "ball: a hit from the guest away from its racket or the ball dropped");
            return;
        }
        // One hit each time the ball comes; the point at the guest's end is no longer pending.
        guestApproachAt = -1e9;
        guestPassAt = -1;
    }
    if (gameCtrl) {
        if (RacketCtrl* enemy = gameCtrl->EnemyRacket()) enemy->object().localPosition = hit.racket;
    }
    // The curve bends from this copy's own speed, before the hit's speed is taken over.
    if (hit.Curving()) {
        receivedCurve = hit.curve;
        TryCurve(hit.curve, false);
    }
    if (isHost) {
        newDirection = GuestPlaneZ() > 0 ? -1 : 1;
        const float low = forwardSpeed - decreaseAmount - improveAmount_Normal - SPEED_SLACK;
        const float high = forwardSpeed + improveAmount_Normal + (CURVE_SPEEDUP_CAP + SPEED_SLACK);
        newSpeed = std::clamp(newSpeed, std::max(firstForwardSpeed, low), std::min(SPEED_CEILING, high));
        Vector3 side(v.x, v.y, 0);
        if (const float m = side.Magnitude(); m > MaxSidewaysAfterHit()) side = side * (MaxSidewaysAfterHit() / m);
        v = Vector3(side.x, side.y, newSpeed * float(newDirection));
    }
    // The striker decides the ball after its hit: how fast and which way.
    forwardSpeed = newSpeed;
    direction = newDirection;
    hitCount = std::max(hitCount, int(hit.hits));
    const Vector3 velocityNow(v.x, v.y, forwardSpeed * float(direction));
    // Where the striker's ball is now: the hit carried forward by this message's real age, which
    // the measured delay only estimates (a message also waits for the frame that reads it). "Now"
    // is the instant this copy's body stands for, which trails the clock by up to a step.
    const double age = wire->Now() - PhysicsLag() - hit.hitTime;
    const auto ageMs = int64_t(std::clamp(age, 0.0, double(MAX_PREDICTION_MS) / 1000.0) * 1000.0);
    bool ended = true;
    const Vector3 now = isCurve ? GetExtrapolateCurveVector(hit.at, velocityNow, receivedCurve, ageMs, ended)
                                : CarryForward(hit.at, velocityNow, ageMs);
    // The curve simulation takes z from this copy's own body, which the hit has not reached yet.
    const Vector3 straight = CarryForward(hit.at, velocityNow, ageMs);
    SetPosition(Vector3(now.x, now.y, straight.z));
    if (rb) rb->SetVelocity(velocityNow);
    following = false;
}

void BallCtrl::TakePointReport(std::optional<Vector3> at, bool senderIsHost, bool loserIsHost) {
    // One point per ball: the first report in the server's order wins on both devices.
    if (pointDecided || !gameCtrl) return;
    // The sender loses the point, except that the host also decides the guest's end when the
    // guest stays silent; what a guest says of the host is not heard.
    const bool hostLoses = senderIsHost ? loserIsHost : false;
    if (at) SetPosition(*at);
    pointDecided = true;
    gameCtrl->ScorePoint(hostLoses != isHost);
}

void BallCtrl::SetNetworkDelayMs(int64_t ms) { timeDelay = std::clamp<int64_t>(ms, 0, MAX_PREDICTION_MS); }

BallTick BallCtrl::TickNow() const {
    // As of the tick's stamp, the clock's now: the body stands for the last step's end.
    BallTick t;
    t.position = CarryForward(object().position(), Velocity(), int64_t(PhysicsLag() * 1000.0));
    t.velocity = Velocity();
    t.speed = double(forwardSpeed);
    t.direction = int32_t(direction);
    t.hits = int32_t(hitCount);
    return t;
}

void BallCtrl::FollowHostTick(const BallTick& tick, double sentTime) {
    // Until its own serve the guest's copy waits in front of the racket, as the host's did.
    if (isHost || pointDecided || !gameCtrl || !served) return;
    // A tick written before this copy's last hit describes a ball that no longer exists.
    if (tick.hits < hitCount) return;
    if (tick.hits > hitCount) {
        // The host has seen a hit this copy has not (its racket's copy here lags): take its ball.
        hitCount = tick.hits;
        forwardSpeed = std::clamp(float(tick.speed), firstForwardSpeed, SPEED_CEILING);
        direction = tick.direction;
        if (rb) rb->SetVelocity(tick.velocity);
    }
    // Carried forward by its age along its path, walls included, to the instant this copy's body
    // stands for.
    const double age = std::clamp(wire->Now() - PhysicsLag() - sentTime, 0.0, MAX_TICK_AGE);
    hostPos = CarryForward(tick.position, tick.velocity, int64_t(age * 1000.0));
    hostVelocity = tick.velocity;
    following = true;
}

void BallCtrl::FixedUpdate() {
    if (isHost && IsNetworked()) WatchGuestEnd();
    if (!following || isHost || pointDecided || !rb || engine().timeScale() == 0.0f) return;
    // Drawn towards where the host's copy is now, before this step moves both.
    const Vector3 p = object().position();
    rb->SetPosition(p + (hostPos - p) * FOLLOW_PER_STEP);
    const Vector3 v = rb->velocity();
    rb->SetVelocity(v + (hostVelocity - v) * FOLLOW_PER_STEP);
    hostPos = hostPos + hostVelocity * engine().fixedDeltaTime;
}

}  // namespace swerve
