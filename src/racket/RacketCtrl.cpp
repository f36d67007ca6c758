/*
 * Moves a racket, measures its recent motion for the ball's curve, and handles hits and the serve.
 * Touch input does not place the local racket directly: OnMove and PointTo set moveTargetPos, and
 * MoveLerp eases the object towards it at each frame end. The other player's networked racket
 * instead follows the values ApplyStreamTick stores, eased in FixedUpdate. Awake must come first,
 * since it fixes the plane firstZ and fills the position history. controlFlag gates both input
 * paths, and a hit closes it briefly.
 */
#include "racket/RacketCtrl.h"

#include <algorithm>
#include <cmath>

#include "ball/BallCtrl.h"
#include "fx/SFXManager.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/SceneView.h"
#include "platform/ui/Screen.h"
#include "racket/Joystick.h"
#include "racket/TouchUI.h"
#include "run/OptionManager.h"

namespace swerve {

// The touch area, joystick and subscriptions are not taken over, so a copy needs its own
// SetTouchUI and SetJoystick calls.
RacketCtrl::RacketCtrl(const RacketCtrl& other)
    : ComponentT<RacketCtrl>(other),
      RacketTuning(other),
      myColor(other.myColor),
      enemyColor(other.enemyColor),
      isMine(other.isMine),
      isAIBattle(other.isAIBattle),
      isHost(other.isHost) {}

Material* RacketCtrl::GetMaterial() const {
    auto* renderer = object().GetComponent<MeshRenderer>();
    return renderer ? &renderer->material : nullptr;
}

// ---- creation and the frame-end sequences ---------------------------------------------------

void RacketCtrl::Awake() {
    bxc = object().GetComponent<BoxCollider>();
    originColor = isMine ? myColor : enemyColor;
    if (Material* m = GetMaterial()) {
        m->SetColor(originColor);
        // Both players' rackets come from the one networked template, which wears the player's
        // rim; the other player's copy takes the plain rim of the computer's racket, so the rim
        // still tells the player which racket is theirs.
        if (!isMine && m->HasProperty(BallCtrl::FRESNEL_COLOR)) m->SetColor(BallCtrl::FRESNEL_COLOR, Color::white());
    }
    const Vector3 p = object().position();
    directIdx = p.z > 0 ? -1 : 1;
    firstZ = p.z;
    if (chkBeforeVecLength < 1) chkBeforeVecLength = 1;  // the mean divides by it
    beforeVecList.assign(size_t(chkBeforeVecLength), Vector3(0, 0, 0));
    beforeHead = 0;
    // Until drags or the stream say otherwise, the racket stays where it was made: a networked
    // copy would otherwise ease towards the origin, out of its plane, before its first tick.
    moveTargetPos = p;
    syncPos = p;
}

void RacketCtrl::Start() {
    StartSequence(ChkCurveAmount());
    if (isMine) StartSequence(MoveLerp());
}

Sequence RacketCtrl::ChkCurveAmount() {
    for (;;) {
        SetCurveAmount();
        co_await EndOfFrame();
    }
}

Sequence RacketCtrl::MoveLerp() {
    for (;;) {
        // The easing factor uses the fixed step length, not the frame time.
        const float t = Mathf::Clamp01(engine().fixedDeltaTime * 20.0f);
        const Vector3 p = object().position();
        // Each pass covers a fixed share of the remaining distance. With a fixed step of 0.02, t
        // is 0.4, so a gap of 10 shrinks to 6 and then to 3.6.
        object().SetPosition(p + (moveTargetPos - p) * t);
        co_await EndOfFrame();
    }
}

void RacketCtrl::FixedUpdate() {
    if (isAIBattle || isMine) return;
    // Carried forward by the tick's age, but never out of its square and plane.
    const Vector3 ahead = syncPos + velocity * delay;
    // std::clamp needs its lower bound not above its upper one; the absolute value keeps that true
    // for a negative maxMoveValue.
    const float m = std::fabs(maxMoveValue);
    const Vector3 target = std::isfinite(ahead.x) && std::isfinite(ahead.y)
                               ? Vector3(std::clamp(ahead.x, -m, m), std::clamp(ahead.y, -m, m), firstZ)
                               : syncPos;
    const Vector3 p = object().position();
    object().SetPosition(p + (target - p) * Mathf::Clamp01(engine().fixedDeltaTime * 15.0f));
}

// Only records the tick. FixedUpdate adds velocity times delay to the position, so delay is the
// age already scaled by the lead factor.
void RacketCtrl::ApplyStreamTick(Vector3 position, Vector3 streamVelocity, double ageSeconds) {
    syncPos = position;
    velocity = streamVelocity;
    delay = float(ageSeconds) * STREAM_LEAD_PER_SECOND;
}

// ---- input ----------------------------------------------------------------------------------

void RacketCtrl::SetTouchUI(TouchUI* area) {
    touchUI = area;
    if (!area) return;
    touchDownId = area->OnTouchDown.Subscribe([this](const PointerEventData& e) {
        touchHeld = true;
        NotePointer(e.position);
        const Vector3 p = object().position();
        // Drags are offsets from where the racket stood at the press, so this point stays fixed
        // until the next touch-down.
        baseTransform = Vector2(p.x, p.y);
        velocity = Vector3(0, 0, 0);
        if (OptionManager::IsFollowPointer()) PointTo(e.position);
    });
    touchUpId = area->OnTouchUp.Subscribe([this](const PointerEventData&) {
        touchHeld = false;
        velocity = Vector3(0, 0, 0);
    });
    touchDragId = area->OnTouchDrag.Subscribe([this](const PointerEventData& e) {
        NotePointer(e.position);
        if (OptionManager::IsFollowPointer()) {
            PointTo(e.position);
        } else {
            OnMove();
        }
    });
    touchHoverId = area->OnTouchHover.Subscribe([this](const PointerEventData& e) {
        NotePointer(e.position);
        if (OptionManager::IsFollowPointer()) PointTo(e.position);
    });
}

void RacketCtrl::NotePointer(Vector2 screenPixel) {
    lastPointer = screenPixel;
    pointerSeen = true;
}

void RacketCtrl::SetControlFlag(bool flag) {
    // Only the change from locked to unlocked replays input. Pointer and touch state are noted
    // even while locked, so the racket can head for where the player is now without waiting for
    // another event.
    const bool unlocked = flag && !controlFlag;
    controlFlag = flag;
    if (!unlocked || !isMine) return;
    if (OptionManager::IsFollowPointer()) {
        if (pointerSeen) PointTo(lastPointer);
    } else if (touchHeld) {
        OnMove();
    }
}

void RacketCtrl::OnDestroy() {
    // The handlers hold this racket; a touch after it is gone must not reach them.
    if (TouchUI* area = touchUI.Get()) {
        area->OnTouchDown.Unsubscribe(touchDownId);
        area->OnTouchUp.Unsubscribe(touchUpId);
        area->OnTouchDrag.Unsubscribe(touchDragId);
        area->OnTouchHover.Unsubscribe(touchHoverId);
    }
    touchUI = Ref<TouchUI>();
}

void RacketCtrl::SetJoystick(Joystick* stick) {
    joystick = stick;
    if (stick) stick->SetEvent();
}

void RacketCtrl::OnMove() {
    if (!controlFlag) return;
    beforePos = object().position();
    // The player's own racket always passes; any other keeps its target while isHit is set.
    if (!(!isMine && isHit)) {
        const Joystick* stick = joystick.Get();
        const Vector2 p = stick ? stick->Position() : Vector2(0, 0);
        const float s = OptionManager::sensitivity();
        // Mirrors x, but not y, for a player who is neither the host nor in a computer match. From
        // base x 1, with a stick x of 0.5 and sensitivity 0.6, the target x is 0.7 there and 1.3
        // otherwise.
        const float k = (isAIBattle || isHost) ? 1.0f : -1.0f;
        const float x = Mathf::Clamp(baseTransform.x + p.x * s * k, -maxMoveValue, maxMoveValue);
        const float y = Mathf::Clamp(baseTransform.y + p.y * s, -maxMoveValue, maxMoveValue);
        moveTargetPos = Vector3(x, y, firstZ);
    }
    velocity = object().position() - beforePos;
}

void RacketCtrl::PointTo(Vector2 screenPixel) {
    if (!controlFlag || !isMine) return;
    const Camera* camera = Camera::main();
    if (!camera) return;
    const Screen& screen = Screen::Current();
    Vector3 at;
    // Without a point on the racket's plane there is nothing to aim at, and the previous target
    // stands.
    if (!ScreenPointOnPlaneZ(MakeCameraView(*camera, screen.width(), screen.height()), screenPixel, firstZ, at)) return;
    beforePos = object().position();
    moveTargetPos = Vector3(Mathf::Clamp(at.x, -maxMoveValue, maxMoveValue),
                            Mathf::Clamp(at.y, -maxMoveValue, maxMoveValue), firstZ);
    velocity = object().position() - beforePos;
}

void RacketCtrl::InitPosition() {
    const Vector3 start(0, 0, firstZ);
    object().SetPosition(start);
    // The target has to move too, or MoveLerp would ease the racket back to its old one.
    moveTargetPos = start;
}

// ---- curve amount ---------------------------------------------------------------------------

std::vector<Vector3> RacketCtrl::BeforeVecList() const {
    std::vector<Vector3> out;
    const size_t n = beforeVecList.size();
    // Starts at the head, so the list runs from the newest position to the oldest.
    for (size_t i = 0; i < n; ++i) out.push_back(beforeVecList[(beforeHead + i) % n]);
    return out;
}

Vector3 RacketCtrl::GetBeforeVec() const {
    Vector3 sum(0, 0, 0);
    for (const Vector3& v : beforeVecList) sum = sum + v;
    return sum / float(chkBeforeVecLength);
}

void RacketCtrl::SetCurveAmount() {
    // Drop the oldest, put the current position in front.
    const size_t n = beforeVecList.size();
    // The ring's head steps back onto the oldest slot, which is then overwritten: with 5 slots,
    // head 0 becomes 4. Adding n first keeps the unsigned index from going below zero.
    beforeHead = (beforeHead + n - 1) % n;
    const Vector3 current = object().position();
    beforeVecList[beforeHead] = current;

    const Vector3 m = GetBeforeVec();
    // Higher sensitivity weakens the curve: the factor is 1 at 0.6, 0.8 at 1.0 and 1.2 at 0.2.
    const float c = (0.6f - OptionManager::sensitivity()) * 0.5f + 1.0f;
    // Points from the current position back to the mean, so a racket moving right gives a negative
    // x.
    Vector3 d = (m - current) * c;
    if (d.x > MAX_CURVE_AXIS || d.x < -MAX_CURVE_AXIS || d.y > MAX_CURVE_AXIS || d.y < -MAX_CURVE_AXIS) {
        // Rescaling both axes together keeps the direction, where clamping each would bend it. An
        // offset along (3, 4) over the limit becomes 0.6 and 0.8 of MAX_CURVE_AXIS.
        d = d.Normalized();
        d.x *= MAX_CURVE_AXIS;
        d.y *= MAX_CURVE_AXIS;
    }
    curveAmount = Vector3(d.x, d.y, 0);
}

// ---- hit and serve --------------------------------------------------------------------------

void RacketCtrl::CollisionBall() {
    if (Material* m = GetMaterial()) m->SetColor(originColor);
    isHit = false;
    // A flash still running from an earlier hit would otherwise clear isHit and the colour partway
    // through the new one.
    StopSequence(hitBallSequence);
    hitBallSequence = StartSequence(HitBall());
    OnHitBall.Invoke();
}

Sequence RacketCtrl::HitBall() {
    SFXManager::VibrateRacketHit(isMine);
    if (Material* m = GetMaterial()) m->SetColor(Color(1, 1, 1, 1));
    controlFlag = false;
    isHit = true;
    // Control returns at the next fixed step, but isHit and the white colour last a further 0.07
    // seconds of real time, whatever the time scale.
    co_await NextFixedStep();
    controlFlag = true;
    co_await WaitRealtime(0.07);
    if (Material* m = GetMaterial()) m->SetColor(originColor);
    isHit = false;
}

void RacketCtrl::PlaceServeBall(BallCtrl* ball) {
    serveBall = ball;
    if (!ball) return;
    const Vector3 p = object().position();
    // Offsets the ball from the racket against its direction along z. With z 5, radius 0.5 and
    // direction 1 it sits at 4.55; with direction -1, at 5.45.
    ball->SetPosition(Vector3(p.x, p.y, p.z - 0.9f * ball->BallRadius() * float(ball->Direction())));
}

void RacketCtrl::FireServeBall() {
    if (BallCtrl* ball = serveBall.Get()) ball->Serve();
    // Letting go of the ball makes another call do nothing until PlaceServeBall supplies one.
    serveBall = Ref<BallCtrl>();
}

}  // namespace swerve
