// BallCtrl: the ball of one round. It holds the ball's tuning and running state, serves, answers
// every racket and wall contact by setting the outgoing velocity, reports the scoring zone it
// enters, bends curve shots, and reddens with speed.
//
// Axes: the stage's long axis is z; the ball's z velocity is always forwardSpeed × direction and
// its sideways velocity (x, y) comes from serves and reflections. Units: world units, seconds.
//
// Sections: tuning / running state / serve and reflection / curves / prediction / engine handlers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ball/BallWire.h"
#include "match/MatchRole.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace swerve {

class AudioSource;
class Collider;
class GameCtrl;
class MeshRenderer;
class ObjPooler;
class RacketCtrl;
class Rigidbody;
class SFXManager;
struct SphereCastHit;
class TrailRenderer;
struct Collision;

// The ball template's editor values, as one record: the match tuning table fills it once (rows
// "ball." + the field's name) and the builder copies it whole onto the template.
struct BallTuning {
    float improveAmount_Normal = 0;         // forward speed added by every racket hit
    float improvePerAmount_Curve = 0;       // speed-up percentage of a first-grade curve
    float improvePerAmount_PowerCurve = 0;  // second grade
    float improvePerAmount_SuperCurve = 0;  // third grade
    float racketReflectPower = 0;           // weight of the hit-position term of a racket reflection
    float decreaseAmount = 0;               // forward speed taken by a plain return at high speed
    float forwardSpeed = 0;                 // units/s along z; the editor value is the starting speed
    float curvePower = 0;                   // scale of a curve's sideways acceleration
    float curveReflectPower = 0;            // weight of the curve push on the curve's first wall
    float wallReflectPower = 0;             // scale of the reflected direction on a wall hit
    float randShotRange = 0;                // half-width of the serve's random ranges

    // Every field with its name: the one list the table reader and the tests go by.
    template <typename Visit>
    static void Fields(Visit&& visit) {
        visit("improveAmount_Normal", &BallTuning::improveAmount_Normal);
        visit("improvePerAmount_Curve", &BallTuning::improvePerAmount_Curve);
        visit("improvePerAmount_PowerCurve", &BallTuning::improvePerAmount_PowerCurve);
        visit("improvePerAmount_SuperCurve", &BallTuning::improvePerAmount_SuperCurve);
        visit("racketReflectPower", &BallTuning::racketReflectPower);
        visit("decreaseAmount", &BallTuning::decreaseAmount);
        visit("forwardSpeed", &BallTuning::forwardSpeed);
        visit("curvePower", &BallTuning::curvePower);
        visit("curveReflectPower", &BallTuning::curveReflectPower);
        visit("wallReflectPower", &BallTuning::wallReflectPower);
        visit("randShotRange", &BallTuning::randShotRange);
    }
    friend bool operator==(const BallTuning&, const BallTuning&) = default;
};

// The tuning is a base rather than a member so that the ball's code reads its values by their
// own names (forwardSpeed also runs: it is the ball's current speed along z).
class BallCtrl : public ComponentT<BallCtrl>, public BallTuning {
public:
    using Tuning = BallTuning;

    enum class CurveType { None = 0, NormalCurve = 1, PowerCurve = 2, SuperCurve = 3 };

    static constexpr float MAX_SPEED = 25.0f;  // no speed-up at or above it
    // The last speed-up below MAX_SPEED may pass it; a forward speed another device reports is
    // held below this.
    static constexpr float SPEED_CEILING = MAX_SPEED + 1.0f;
    static constexpr float COLOR_STEP_SECONDS = 0.05f;  // game time between colour steps
    // While a curve bends the ball its trail lasts this long (seconds of game time), so the bend
    // shows as an arc instead of a short straight streak. When the curve ends the trail draws
    // back to its own length at this many seconds per second, rather than vanishing at once.
    static constexpr float CURVE_TRAIL_SECONDS = 1.2f;
    static constexpr float TRAIL_RETRACT_RATE = 2.5f;
    static constexpr const char* FRESNEL_COLOR = "_fresnelColor";

    // ---- the feel of a rally (worked out by playing; the tests hold them) ----
    // The rim reddens from this forward speed on, each colour step this share of the way towards
    // red per unit of speed above it: the ball is visibly hot long before it is at its fastest.
    static constexpr float REDDEN_FROM_SPEED = 4.0f;
    static constexpr float REDDEN_PER_SPEED = 0.001f;
    // Walls throw a faster ball harder: this much wall power per unit of speed a hit adds (and a
    // slowed plain return takes back).
    static constexpr float WALL_POWER_PER_SPEED = 0.1f;
    // A curve's speed-up is a percentage of the speed, but never more than this per curve, and
    // walls gain half of it: a fast rally would otherwise outrun the racket within a few curves.
    static constexpr float CURVE_SPEEDUP_CAP = 0.75f;
    static constexpr float WALL_POWER_PER_CURVE_SPEEDUP = 0.5f;
    // A racket return keeps this share of the mirrored arrival; the hit's place on the racket adds
    // its own push, its height weighing less than its side (the box is wider than it is tall).
    static constexpr float RACKET_KEEPS_ARRIVAL = 0.7f;
    static constexpr float HIT_HEIGHT_WEIGHT = 0.75f;
    // After a racket contact the ball ignores rackets this long (seconds of game time): the
    // racket still overlaps it for a step or two, and a second contact would turn it back.
    static constexpr float RACKET_GUARD_SECONDS = 0.1f;
    // The practice wall sends the ball back with this much more sideways push, so a lone
    // player's rally does not settle into a straight line.
    static constexpr float SINGLE_WALL_BOOST = 1.2f;
    // A wall bounce's sideways speed: one below WALL_BOUNCE_MIN is lifted (to WALL_BOUNCE_LIFT
    // minus itself, so the slowest become the liveliest and a ball never crawls along a wall);
    // one above WALL_BOUNCE_MAX is cut to it, so a bounce never outruns the racket sideways.
    static constexpr float WALL_BOUNCE_MIN = 2.5f;
    static constexpr float WALL_BOUNCE_LIFT = 3.0f;
    static constexpr float WALL_BOUNCE_MAX = 5.0f;
    // The curve grades by the racket's curve amount (units per frame): at or below the first a
    // return is plain, then normal, power and super curves.
    static constexpr float CURVE_GRADE_NORMAL = 0.025f;
    static constexpr float CURVE_GRADE_POWER = 0.055f;
    static constexpr float CURVE_GRADE_SUPER = 0.085f;
    // A plain return takes speed off only a ball faster than this: slow rallies keep their pace.
    static constexpr float PLAIN_SLOWS_ABOVE = 20.0f;
    // A curve starts by taking the ball's sideways speed down to this share, so its own push
    // shows as a bend rather than drowning in the ball's drift.
    static constexpr float CURVE_KEEPS_SIDEWAYS = 0.7f;
    // A curve pushes harder on a faster ball: this much more per unit of speed gained since the serve.
    static constexpr float CURVE_PUSH_PER_SPEED = 0.35f;
    // Points: a return of the own racket, and each curve grade; from the COMBO_BONUS_FROM-th curve
    // of a combo on, every curve adds COMBO_BONUS_PER times the combo.
    static constexpr int HIT_SCORE = 10;
    static constexpr int NORMAL_CURVE_SCORE = 50;
    static constexpr int POWER_CURVE_SCORE = 75;
    static constexpr int SUPER_CURVE_SCORE = 150;
    static constexpr int COMBO_BONUS_FROM = 3;
    static constexpr int COMBO_BONUS_PER = 10;

    BallCtrl() = default;
    BallCtrl(const BallCtrl& other);

    // ---- tuning (the template's editor values) ----
    const Tuning& tuning() const { return *this; }
    void SetTuning(const Tuning& t) { static_cast<Tuning&>(*this) = t; }

    // Follow the match's role (SetMatchRole); kept as two flags because the contact rules read them.
    bool isHost = false;
    bool isAIBattle = true;
    void SetMatchRole(MatchRole role) {
        isHost = role == MatchRole::Host;
        isAIBattle = role == MatchRole::Computer;
    }
    MatchRole Role() const { return isAIBattle ? MatchRole::Computer : (isHost ? MatchRole::Host : MatchRole::Guest); }

    // ---- properties ----
    float FirstForwardSpeed() const { return firstForwardSpeed; }
    void SetFirstForwardSpeed(float v) { firstForwardSpeed = v; }
    int Direction() const { return direction; }
    void SetDirection(int d) { direction = d; }
    float BallRadius() const { return ballRadius; }
    void SetBallRadius(float r) { ballRadius = r; }
    bool IsCurve() const { return isCurve; }
    int WallReflectCnt() const { return wallReflectCnt; }
    Vector3 CurveVelo() const { return curveVelo; }
    bool IsRacketHit() const { return isRacketHit; }
    RacketCtrl* HitRacket() const { return hitRacket.Get(); }
    GameCtrl* GameController() const { return gameCtrl; }

    // ---- serve and reflection ----
    // Launches the ball from where the serving racket placed it.
    void Serve();
    void SetGameController(GameCtrl* gameController);
    void ReflectBall(Vector2 reflectVec);
    void ImproveSpeed(float speed);
    void ImproveForwardSpeedPercentage(float percent);
    void RacketHitDisable() { isRacketHit = false; }
    Rigidbody* Body() const { return rb; }
    Vector3 Velocity() const;
    void SetPosition(Vector3 position);

    // ---- curves ----
    void TryCurve(Vector3 curveAmount, bool isMyRacket);
    static CurveType GetCurveType(float g);
    void SuccessCurve(int curveLv, int score, float improveCurveValue);
    void NoticeCurve(int curveLv, int score);
    Vector2 GetCurveVelocity(Vector2 curveVec) const;
    // The sideways velocity a wall hit gives: R is the mirrored arrival direction, push the
    // curve's per-step push, wallsOfCurve the walls this curve has met before this one.
    Vector2 WallBounce(Vector3 R, bool curving, int wallsOfCurve, Vector3 push) const;
    float SpeedAmount() const { return (forwardSpeed - firstForwardSpeed) * CURVE_PUSH_PER_SPEED + 1.0f; }

    // ---- prediction ----
    // Where the ball will be once a network delay has passed, for the peer whose racket struck it.
    // Sphere casts of the ball's own radius (BallRadius() is the ball's diameter) follow the path
    // and mirror it off whatever they meet: walls, rackets, and the scoring zones' faces, so that
    // a path past a racket still ends at the stage's end. None of these changes the ball's motion.
    //
    // The centres of the ball at its next bounces along a straight path, at most `length` of them.
    std::vector<Vector3> GetExtrapolateVector(Vector3 pos, Vector3 velocity, int length) const;
    // Where a ball at pos with that velocity is after ms milliseconds of straight travel with up to
    // two bounces at the present speed. A travel past the second bounce stops there; a path that
    // meets nothing continues straight.
    Vector3 GetFutureVec(Vector3 pos, Vector3 velocity, int64_t ms) const;
    // The same with the curve push of curveVec (a racket's CurveAmount), one physics step at a
    // time: x and y from the simulated curve, z from the straight prediction of the ball's own
    // body. isEndCurve: the simulated curve met its second wall within ms, so it ended there.
    // A delay is expected in 0..MAX_PREDICTION_MS (the cost grows with it); a longer one is cut.
    Vector3 GetExtrapolateCurveVector(Vector3 pos, Vector3 velocity, Vector3 curveVec, int64_t ms, bool& isEndCurve);
    static constexpr int64_t MAX_PREDICTION_MS = 500;

    // ---- networked match ----
    // Each device runs its own copy: both bounce it and bend it. The striker of a racket hit sends
    // the hit (where its racket stood, the ball as it left it, its curve), the device whose zone
    // it entered reports the point (the first report of a ball wins), and the host streams its
    // copy's state, towards which the guest's copy is drawn step by step. The wire checks every
    // value for range before it calls these; the rules of who may decide what are the ball's.
    void SetWire(BallWire* w) { wire = w; }
    BallWire* Wire() const { return wire; }
    // The other device's racket hit.
    void TakeRemoteHit(const RacketHit& hit);
    // A point reported through the room, in the room's order; `at` where the reporter saw the ball
    // (absent when it sent no usable place).
    void TakePointReport(std::optional<Vector3> at, bool senderIsHost, bool loserIsHost);
    // The host's streamed state, sent at sentTime on the shared clock.
    BallTick TickNow() const;
    void FollowHostTick(const BallTick& tick, double sentTime);
    void SetNetworkDelayMs(int64_t ms);
    int64_t TimeDelay() const { return timeDelay; }
    int HitCount() const { return hitCount; }
    bool PointReported() const { return pointReported; }
    bool PointDecided() const { return pointDecided; }
    // The velocity the serve gave this ball (zero before it).
    Vector3 Launch() const { return launch; }
    // The share of the distance to the host's copy the guest's copy covers each physics step.
    static constexpr float FOLLOW_PER_STEP = 0.2f;
    // A host tick is carried forward by its age, at most this many seconds.
    static constexpr double MAX_TICK_AGE = 0.5;
    // The host decides what a modified guest could otherwise decide. A guest's hit counts only
    // while the host's copy is, or was within the window, on its way to the guest's end and
    // within this distance (world units, along the stage) of the guest's racket; once the host's
    // copy has got past the guest's racket with no hit, the host decides the point after the
    // window. Window: STALL_MARGIN_SECONDS plus three times the measured one-way delay (a hit's
    // message can take a retransmission or two on a lossy link).
    static constexpr float GUEST_REACH = 2.5f;
    // ... and sideways within this of where the host's copy last was on its way there (the two
    // copies stay within half a unit of each other sideways, worse only inside a fresh curve).
    static constexpr float GUEST_SIDEWAYS_SLACK = 1.0f;
    static constexpr double STALL_MARGIN_SECONDS = 2.0;
    // Meanwhile the host's copy waits this far past the guest's racket (world units).
    static constexpr float GUEST_HOLD_BEYOND = 1.5f;
    double GuestWindowSeconds() const { return STALL_MARGIN_SECONDS + 3.0 * double(timeDelay) / 1000.0; }
    // The sideways speed a racket hit can give (units/s): the reflection keeps its share of an
    // arrival that walls hold to their maximum and adds the hit-position term, with a margin for
    // the two copies' differences.
    float MaxSidewaysAfterHit() const {
        return WALL_BOUNCE_MAX * RACKET_KEEPS_ARRIVAL + racketReflectPower + SIDEWAYS_MARGIN;
    }
    static constexpr float SIDEWAYS_MARGIN = 0.5f;
    // What a guest's hit may change the ball's forward speed by, beyond the rules' own steps: a
    // float's rounding on the way down, the curve cap and its rounding on the way up.
    static constexpr float SPEED_SLACK = 0.01f;
    // After every racket and wall contact this copy has answered (its new velocity and hit count
    // set): for measuring how far the two devices' copies are apart when one of them meets
    // something. The game itself does not listen.
    Event<const Collision&> OnContact;

    // ---- engine handlers ----
    void Awake() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;
    void OnTriggerEnter(Collider& other) override;

private:
    static constexpr int kMaxBounces = 2;
    static constexpr int kCarryBounces = 12;
    template <int Bounces>
    Vector3 TravelAlong(Vector3 pos, Vector3 velocity, int64_t ms) const;
    // Where a ball is after ms of straight travel with as many bounces as it meets.
    Vector3 CarryForward(Vector3 pos, Vector3 velocity, int64_t ms) const;
    bool IsNetworked() const { return !isAIBattle && wire != nullptr; }
    // What a contact sets off beyond the ball's own motion (score, sound, effects, the word to
    // the other device) runs once the physics step is over, in the order the contacts queued it.
    void AfterStep(std::function<void()> act);
    Sequence ActAfterSteps();
    void HandOffRacketHit(RacketCtrl& racket, float intoStep);
    // The host's watch over the guest's end (see GUEST_REACH), one physics step.
    void WatchGuestEnd();
    float GuestPlaneZ() const;
    void ReportPoint(bool loserIsHost);
    // Seconds by which the instant this copy's body stands for trails the room's clock (which
    // reads the frame's): the fixed steps run behind the frame by up to a step, and a contact
    // happens `intoStep` seconds into its step.
    double PhysicsLag(float intoStep = 0) const;
    // Writes up to `length` bounce points to out; returns how many.
    int ExtrapolateInto(Vector3 pos, Vector3 velocity, int length, Vector3* out) const;
    bool CastPath(Vector3 origin, Vector3 along, float maxDistance, SphereCastHit& hit) const;
    Sequence ChangeBallColor();
    Sequence Curve(Vector2 curveVec);
    Sequence RetractTrail();
    void StopCurve();

    Rigidbody* rb = nullptr;
    AudioSource* ados = nullptr;
    MeshRenderer* mr = nullptr;
    TrailRenderer* tr = nullptr;
    float trailSeconds = 0;  // the trail's own length, outside curves
    SequenceHandle trailSequence;

    bool isCurve = false;
    int wallReflectCnt = 0;
    int empWallReflectCnt = 0;
    float firstForwardSpeed = 0;
    int64_t timeDelay = 0;
    Vector3 curveVelo;
    Ref<RacketCtrl> hitRacket;
    SFXManager* sfxMgr = nullptr;
    ObjPooler* objPooler = nullptr;
    SequenceHandle curveSequence;
    int direction = 1;
    float ballRadius = 0;
    GameCtrl* gameCtrl = nullptr;
    bool isRacketHit = false;

    BallWire* wire = nullptr;
    std::vector<std::function<void()>> afterStep;
    int hitCount = 0;            // racket hits of this ball decided by their striker, as known here
    bool pointReported = false;  // this device has reported the ball in its own zone
    bool pointDecided = false;   // a point of this ball has been taken
    bool following = false;      // the guest has a host state to follow
    bool served = false;         // Serve has launched this ball
    Vector3 launch;
    Vector3 hostPos, hostVelocity;  // the host's copy carried forward to now
    Vector3 receivedCurve;          // the curve of the other's last hit, for carrying its ball forward
    // The host's watch over the guest's hits (shared clock, seconds): when its copy last came
    // within reach of the guest's racket on its way there, and where; when it got past that
    // racket with no hit of the guest's (negative: it has not).
    double guestApproachAt = -1e9;
    Vector3 guestApproachPos;
    double guestPassAt = -1;
};

}  // namespace swerve
