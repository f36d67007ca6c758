#include "ball/BallCtrl.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "fx/ObjPooler.h"
#include "fx/SFXManager.h"
#include "match/GameCtrl.h"
#include "match/GameLayers.h"
#include "net/RemoteValues.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/math/Color.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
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
    sfxMgr = SFXManager::GetInstance();
    if (ados) ados->volume = OptionManager::IsSfxOn() ? 1.0f : 0.0f;
    firstForwardSpeed = forwardSpeed;
    netView = object().GetComponent<net::NetView>();
    if (!isAIBattle && netView) SetUpNetworked();
    StartSequence(ChangeBallColor());
}

void BallCtrl::Start() {
    // The guest measures the delay once its ball exists; the host answers (RPCGetPing).
    if (IsNetworked() && !isHost) pingSequence = StartSequence(SetPingRoutine());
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
        racket->CollisionBall();
        if (racket->isMine && gameCtrl) gameCtrl->GetScore(10);
        ImproveSpeed(improveAmount_Normal);
        const Vector3 p = collision.point;
        const Vector3 h = Vector3(p.x, 0.75f * p.y, 0).Normalized();
        const Vector3 reflected = R * 0.7f + h * racketReflectPower;
        ReflectBall(Vector2(reflected.x, reflected.y));
        const Vector3 c = racket->CurveAmount();
        // A hit counts once its striker's device has decided it: here for the own racket; the
        // other's racket copy lags behind the real one, and its decision comes in RPCSetBallState.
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
            guestPassAt = net::RoomClient::Of(engine()).Time();
        }
        Invoke("RacketHitDisable", 0.1f, [this] { RacketHitDisable(); });
        if (objPooler) objPooler->GetHitRacketCFX(p);
        // The hit rings higher as the ball speeds up and the combo grows.
        if (sfxMgr) {
            sfxMgr->PlayBallSFX(ados, SFXType::hitRacket,
                                SFXManager::RacketHitPitchStep(forwardSpeed, gameCtrl ? gameCtrl->ComboCnt() : 0));
        }
        OnContact.Invoke(collision);
        return;
    }

    if (layer == GameLayers::Wall) {
        const Vector2 out = WallBounce(R, isCurve, wallReflectCnt, curveVelo);
        if (isCurve && wallReflectCnt++ > 0) StopCurve();
        ReflectBall(out);
        if (objPooler) objPooler->GetHitWallCFX(collision.point);
        if (sfxMgr) sfxMgr->PlayBallSFX(ados, SFXType::hitWall);
        OnContact.Invoke(collision);
        return;
    }

    if (layer == GameLayers::SingleWall) {
        direction = -direction;
        R = R * 1.2f;
        ReflectBall(Vector2(R.x, R.y));
        if (sfxMgr) sfxMgr->PlayBallSFX(ados, SFXType::hitRacket);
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
        if (isHost && !ownZone && !pointDecided && guestPassAt < 0) guestPassAt = net::RoomClient::Of(engine()).Time();
        if (!ownZone || pointReported || pointDecided) return;
        ReportPoint(isHost);
        return;
    }
    if (!isAIBattle) return;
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
        if (isMyRacket && gameCtrl) gameCtrl->DisableCombo();
        if (forwardSpeed > 20.0f && forwardSpeed < MAX_SPEED) {
            forwardSpeed -= decreaseAmount;
            wallReflectPower -= decreaseAmount * 0.1f;
        }
        return;
    }
    if (gameCtrl) gameCtrl->NoteCurve(isMyRacket);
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
    StopSequence(trailSequence);
    if (tr) tr->time = std::max(trailSeconds, CURVE_TRAIL_SECONDS);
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
        const float segment = (points[size_t(i + 1)] - points[size_t(i)]).Magnitude();
        if (travel <= segment) return MoveTowards(points[size_t(i)], points[size_t(i + 1)], travel);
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

void BallCtrl::SetUpNetworked() {
    Ref<BallCtrl> self(this);
    using net::ArgType;
    netView->BindRaw("RPCOnRacketCollision", {ArgType::Vec3, ArgType::Vec3, ArgType::Bool},
                     [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
                         if (BallCtrl* b = self.Get())
                             b->RPCOnRacketCollision(std::get<net::Vec3>(a[0]), std::get<net::Vec3>(a[1]), info.sender);
                     });
    netView->BindRaw("RPCSetBallState", {ArgType::Vec3, ArgType::Vec3, ArgType::F64, ArgType::I32, ArgType::F64},
                     [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
                         if (BallCtrl* b = self.Get()) {
                             b->RPCSetBallState(std::get<net::Vec3>(a[0]), std::get<net::Vec3>(a[1]),
                                                std::get<double>(a[2]), std::get<int32_t>(a[3]), std::get<double>(a[4]),
                                                info.sender);
                         }
                     });
    netView->BindRaw("RPCCheckCurve", {ArgType::Vec3, ArgType::Bool, ArgType::Bool},
                     [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
                         if (BallCtrl* b = self.Get())
                             b->RPCCheckCurve(std::get<net::Vec3>(a[0]), std::get<bool>(a[1]), info.sender);
                     });
    netView->BindRaw("RPCGetPointProcess", {ArgType::Vec3, ArgType::Bool},
                     [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
                         if (BallCtrl* b = self.Get())
                             b->RPCGetPointProcess(std::get<net::Vec3>(a[0]), std::get<bool>(a[1]), info.sender);
                     });
    netView->BindRaw("RPCGetPing", {ArgType::F64}, [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
        if (BallCtrl* b = self.Get()) b->RPCGetPing(std::get<double>(a[0]), info.sender);
    });
    netView->BindRaw("RPCSetPing", {ArgType::I64}, [self](const net::NetArgs& a, const net::NetMessageInfo& info) {
        if (BallCtrl* b = self.Get()) b->RPCSetPing(std::get<int64_t>(a[0]), info.sender);
    });
    netView->SetObserver([self](net::NetStream& stream, const net::NetMessageInfo& info) {
        if (BallCtrl* b = self.Get()) b->ObserveState(stream, info);
    });
}

double BallCtrl::PhysicsLag(float intoStep) const {
    const Engine& e = engine();
    const double stepEnd = e.inFixedStep() ? e.timeAsDouble() : double(e.fixedStepCount()) * e.fixedDeltaTime;
    const double at = e.inFixedStep() ? stepEnd - e.fixedDeltaTime + intoStep : stepEnd;
    return std::clamp(e.frameTimeAsDouble() - at, 0.0, MAX_TICK_AGE);
}

void BallCtrl::HandOffRacketHit(RacketCtrl& racket, float intoStep) {
    // The other device learns of the hit a delay late, so it is told where the ball will be by
    // then; a curve that ends within the delay is not sent (the position already has its end).
    const Vector3 c = racket.CurveAmount();
    // Where the ball touched, stamped with when: the object still stands where the step began,
    // and the frame's clock runs up to two steps ahead of the contact. Either, at 20 units/s,
    // put the other copy up to 0.8 units off along the stage.
    const Vector3 p = rb ? rb->position() : object().position();
    const Vector3 v = Velocity();
    bool ended = true;
    Vector3 f;
    if (GetCurveType(Vector2(c.x, c.y).Magnitude()) != CurveType::None) {
        f = GetExtrapolateCurveVector(p, v, c, timeDelay, ended);
    } else {
        f = GetFutureVec(p, v, timeDelay);
    }
    net::RoomClient& client = net::RoomClient::Of(engine());
    netView->RPC("RPCOnRacketCollision", net::CallTarget::All, racket.object().localPosition, f, isHost);
    if (!ended) netView->RPC("RPCCheckCurve", net::CallTarget::All, c, false, isHost);
    // Last, so that the curve is known when the other copy carries the ball forward.
    netView->RPC("RPCSetBallState", net::CallTarget::All, p, v, double(forwardSpeed), int32_t(hitCount),
                 client.Time() - PhysicsLag(intoStep));
    // The striker's copy bends now; its own message, when it comes back, is not applied again.
    if (!ended) TryCurve(c, true);
    client.SendNow();
}

void BallCtrl::ReportPoint(bool loserIsHost) {
    pointReported = true;
    netView->RPC("RPCGetPointProcess", net::CallTarget::All, object().position(), loserIsHost);
    net::RoomClient::Of(engine()).SendNow();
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
    const double now = net::RoomClient::Of(engine()).Time();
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

void BallCtrl::RPCOnRacketCollision(Vector3 racketPos, Vector3 pos, int32_t sender) {
    net::RoomClient& client = net::RoomClient::Of(engine());
    if (sender == client.LocalActor() || pointDecided) return;  // the striker's copy is already there
    const auto p = RemoteValues::BallPosition(pos, gameCtrl ? gameCtrl->Stage() : RemoteValues::StageBounds{});
    if (!p) {
        Log::Line(LogLevel::Warning, "ball: a racket hit at a position out of range from actor ", sender, " dropped");
        return;
    }
    if (isHost) {
        // Only where and when the guest's racket could have met the ball: on its way to the
        // guest's end, near it, within the window. The ball's place comes with the hit's state.
        const double now = client.Time();
        if (now - guestApproachAt > GuestWindowSeconds()) {
            Log::Line(LogLevel::Warning, "ball: a racket hit from actor ", sender,
                      " while the ball was nowhere near it dropped");
            return;
        }
        guestHitOpen = true;
        guestCurvePending = false;
    }
    if (gameCtrl) {
        if (RacketCtrl* enemy = gameCtrl->EnemyRacket()) {
            const Vector3 base(0, 0, enemy->FirstZ());
            if (auto r = RemoteValues::RacketPosition(racketPos, base, enemy->maxMoveValue))
                enemy->object().localPosition = *r;
        }
    }
    if (!isHost) SetPosition(*p);
}

void BallCtrl::RPCSetBallState(Vector3 hitPos, Vector3 velocity, double speed, int32_t hits, double hitTime,
                               int32_t sender) {
    net::RoomClient& client = net::RoomClient::Of(engine());
    if (sender == client.LocalActor() || pointDecided) return;
    const auto at = RemoteValues::BallPosition(hitPos, gameCtrl ? gameCtrl->Stage() : RemoteValues::StageBounds{});
    auto v = RemoteValues::Velocity(velocity, MAX_SPEED * 2.0f);
    if (!at || !v || !std::isfinite(speed) || !std::isfinite(hitTime) || hits < 0) {
        Log::Line(LogLevel::Warning, "ball: a ball state out of range from actor ", sender, " dropped");
        return;
    }
    float newSpeed = std::clamp(float(speed), firstForwardSpeed, MAX_SPEED + 1.0f);
    int newDirection = v->z >= 0 ? 1 : -1;
    if (isHost) {
        // The guest's ball after its own hit, which the host accepted a moment ago: it leaves the
        // guest's racket, towards the host, no faster than a hit makes it.
        if (!guestHitOpen) {
            Log::Line(LogLevel::Warning, "ball: a ball state from actor ", sender, " without an accepted hit dropped");
            return;
        }
        guestHitOpen = false;
        const float gz = GuestPlaneZ();
        const Vector2 off(at->x - guestApproachPos.x, at->y - guestApproachPos.y);
        if (std::fabs(at->z - gz) > GUEST_REACH || off.Magnitude() > GUEST_SIDEWAYS_SLACK) {
            Log::Line(LogLevel::Warning, "ball: a hit from actor ", sender,
                      " away from its racket or the ball dropped");
            return;
        }
        // One hit each time the ball comes; the point at the guest's end is no longer pending.
        guestApproachAt = -1e9;
        guestPassAt = -1;
        if (guestCurvePending) {
            guestCurvePending = false;
            receivedCurve = guestCurve;
            TryCurve(guestCurve, false);
        }
        newDirection = gz > 0 ? -1 : 1;
        const float low = forwardSpeed - decreaseAmount - improveAmount_Normal - 0.01f;
        const float high = forwardSpeed + improveAmount_Normal + 0.76f;
        newSpeed = std::clamp(newSpeed, std::max(firstForwardSpeed, low), std::min(MAX_SPEED + 1.0f, high));
        Vector3 side(v->x, v->y, 0);
        if (const float m = side.Magnitude(); m > MaxSidewaysAfterHit()) side = side * (MaxSidewaysAfterHit() / m);
        v = Vector3(side.x, side.y, newSpeed * float(newDirection));
    }
    // Sent at most a second ago by the shared clock, and not in its future.
    const double received = client.Time();
    hitTime = std::clamp(hitTime, received - RemoteValues::MAX_TICK_AGE, received);
    // The striker decides the ball after its hit: how fast and which way.
    forwardSpeed = newSpeed;
    direction = newDirection;
    hitCount = std::max(hitCount, int(hits));
    const Vector3 velocityNow(v->x, v->y, forwardSpeed * float(direction));
    // Where the striker's ball is now: the hit carried forward by this message's real age, which
    // the measured delay only estimates (a message also waits for the frame that reads it). "Now"
    // is the instant this copy's body stands for, which trails the clock by up to a step.
    const double age = client.Time() - PhysicsLag() - hitTime;
    const auto ageMs = int64_t(std::clamp(age, 0.0, double(MAX_PREDICTION_MS) / 1000.0) * 1000.0);
    bool ended = true;
    const Vector3 now = isCurve ? GetExtrapolateCurveVector(*at, velocityNow, receivedCurve, ageMs, ended)
                                : CarryForward(*at, velocityNow, ageMs);
    // The curve simulation takes z from this copy's own body, which the hit has not reached yet.
    const Vector3 straight = CarryForward(*at, velocityNow, ageMs);
    SetPosition(Vector3(now.x, now.y, straight.z));
    if (rb) rb->SetVelocity(velocityNow);
    following = false;
}

void BallCtrl::RPCCheckCurve(Vector3 curveAmount, bool endCurve, int32_t sender) {
    net::RoomClient& client = net::RoomClient::Of(engine());
    if (endCurve || sender == client.LocalActor() || pointDecided) return;
    if (isHost && !guestHitOpen) {
        Log::Line(LogLevel::Warning, "ball: a curve from actor ", sender, " without an accepted hit dropped");
        return;
    }
    const auto c = RemoteValues::CurveAmount(curveAmount, RacketCtrl::MAX_CURVE_AXIS);
    if (!c) {
        Log::Line(LogLevel::Warning, "ball: a curve out of range from actor ", sender, " dropped");
        return;
    }
    if (isHost) {
        // Bent only once the hit's own state has shown the hit to be one the guest could make.
        guestCurve = *c;
        guestCurvePending = true;
        return;
    }
    receivedCurve = *c;
    TryCurve(*c, false);
}

void BallCtrl::RPCGetPointProcess(Vector3 pos, bool loserIsHost, int32_t sender) {
    // One point per ball: the first report in the server's order wins on both devices.
    if (pointDecided || !gameCtrl) return;
    net::RoomClient& client = net::RoomClient::Of(engine());
    const int32_t host = client.HostActor();
    const bool senderIsHost = sender == host;
    if (sender == 0) return;
    // The sender loses the point, except that the host also decides the guest's end when the
    // guest stays silent; what a guest says of the host is not heard.
    const bool hostLoses = senderIsHost ? loserIsHost : false;
    if (auto p = RemoteValues::BallPosition(pos, gameCtrl->Stage())) SetPosition(*p);
    pointDecided = true;
    gameCtrl->GetPoint(hostLoses != isHost);
}

Sequence BallCtrl::SetPingRoutine() {
    for (;;) {
        co_await WaitRealtime(1.0);
        // Sent at once, as the hits are: a ping that waited for the next send would count the wait.
        if (netView && netView->RPC("RPCGetPing", net::CallTarget::Host, net::RoomClient::Of(engine()).Time())) {
            net::RoomClient::Of(engine()).SendNow();
        }
    }
}

void BallCtrl::RPCGetPing(double serverTime, int32_t sender) {
    net::RoomClient& client = net::RoomClient::Of(engine());
    if (!isHost || sender == client.LocalActor() || !std::isfinite(serverTime)) return;
    // At most what the once-a-second ping needs: a guest that asks more often makes the host
    // answer no more (the answers would count against the host's own limits).
    if (gameCtrl && !gameCtrl->TakePingAnswer(engine().realtimeSinceStartup())) return;
    const auto d = float(client.Time() - serverTime);
    const int64_t sample = RemoteValues::DelayMs(int64_t(std::fabs(d) * 1000.0f));
    // One filtered value for the match, so that a retransmitted ping does not swing the predictions.
    const int64_t smoothed = gameCtrl ? gameCtrl->AddPingSample(sample) : sample;
    if (netView && netView->RPC("RPCSetPing", net::CallTarget::All, smoothed)) client.SendNow();
}

void BallCtrl::RPCSetPing(int64_t delayMs, int32_t sender) {
    if (sender != net::RoomClient::Of(engine()).HostActor()) {
        Log::Line(LogLevel::Warning, "ball: a delay from actor ", sender, ", not the host, dropped");
        return;
    }
    SetNetworkDelayMs(delayMs);
    if (gameCtrl) gameCtrl->SetNetworkDelayMs(delayMs);
}

void BallCtrl::SetNetworkDelayMs(int64_t ms) { timeDelay = RemoteValues::DelayMs(ms); }

// GCC 12 takes the string alternative of a value built from a vector for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void BallCtrl::ObserveState(net::NetStream& stream, const net::NetMessageInfo& info) {
    if (stream.IsWriting()) {
        // As of the tick's stamp, the clock's now: the body stands for the last step's end.
        stream.Write(CarryForward(object().position(), Velocity(), int64_t(PhysicsLag() * 1000.0)));
        stream.Write(Velocity());
        stream.Write(double(forwardSpeed));
        stream.Write(int32_t(direction));
        stream.Write(int32_t(hitCount));
        return;
    }
    const Vector3 pos = stream.Read<Vector3>();
    const Vector3 vel = stream.Read<Vector3>();
    const double speed = stream.Read<double>();
    const int32_t dir = stream.Read<int32_t>();
    const int32_t hits = stream.Read<int32_t>();
    // Until its own serve the guest's copy waits in front of the racket, as the host's did.
    if (!stream.ok() || isHost || pointDecided || !gameCtrl || !served) return;
    // A tick written before this copy's last hit describes a ball that no longer exists.
    if (hits < hitCount) return;
    const auto p = RemoteValues::BallPosition(pos, gameCtrl->Stage());
    const auto v = RemoteValues::Velocity(vel, MAX_SPEED * 2.0f);
    if (!p || !v || !std::isfinite(speed) || (dir != 1 && dir != -1)) return;
    if (hits > hitCount) {
        // The host has seen a hit this copy has not (its racket's copy here lags): take its ball.
        hitCount = hits;
        forwardSpeed = std::clamp(float(speed), firstForwardSpeed, MAX_SPEED + 1.0f);
        direction = dir;
        if (rb) rb->SetVelocity(*v);
    }
    // Carried forward by its age along its path, walls included, to the instant this copy's body
    // stands for.
    const double age =
        std::clamp(net::RoomClient::Of(engine()).Time() - PhysicsLag() - info.sentServerTime, 0.0, MAX_TICK_AGE);
    hostPos = CarryForward(*p, *v, int64_t(age * 1000.0));
    hostVelocity = *v;
    following = true;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
