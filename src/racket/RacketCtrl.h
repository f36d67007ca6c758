// RacketCtrl: every racket of a match. The local player's racket eases towards a target that
// drags set through the joystick; the computer's racket is moved by its AI; a networked
// opponent's copy follows the positions that arrive for it. Every racket measures its curve
// amount from its recent motion, flashes white and locks input for one physics step when hit,
// and places and fires the serve.
//
// Axes: the racket moves in x (sideways) and y (up) in the plane z = firstZ; world units.
#pragma once

#include <vector>

#include "match/MatchRole.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/math/Color.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace swerve {

class BallCtrl;
class BoxCollider;
class Joystick;
class Material;
class TouchUI;

// The racket template's editor values from the match tuning table (rows "racket." + name).
struct RacketTuning {
    float maxMoveValue = 1.5f;   // world units: the racket centre stays within this square
    int chkBeforeVecLength = 3;  // frames averaged by the curve measurement

    template <typename Visit>
    static void Fields(Visit&& visit) {
        visit("maxMoveValue", &RacketTuning::maxMoveValue);
        visit("chkBeforeVecLength", &RacketTuning::chkBeforeVecLength);
    }
    friend bool operator==(const RacketTuning&, const RacketTuning&) = default;
};

// Like the ball, the racket reads its tuning by the fields' own names.
class RacketCtrl : public ComponentT<RacketCtrl>, public RacketTuning {
public:
    using Tuning = RacketTuning;

    // A curve amount never leaves ±MAX_CURVE_AXIS on x or y (SetCurveAmount).
    static constexpr float MAX_CURVE_AXIS = 0.1f;

    RacketCtrl() = default;
    // A clone starts without the template's subscriptions and running state.
    RacketCtrl(const RacketCtrl& other);

    Color myColor = Color(0.21176471f, 0.07450981f, 0.3882353f, 0.6862745f);
    Color enemyColor = Color(1.0f, 0.0f, 0.0f, 0.6862745f);
    bool isMine = false;
    const Tuning& tuning() const { return *this; }
    void SetTuning(const Tuning& t) { static_cast<Tuning&>(*this) = t; }

    Event<> OnHitBall;

    // The match's role, handed to the template by the match controller before any clone is made
    // (a networked copy is cloned by the room client, so it must come with the template).
    void SetMatchRole(MatchRole role) {
        isAIBattle = role == MatchRole::Computer;
        isHost = role == MatchRole::Host;
    }

    // ---- properties ----
    Vector3 CurveAmount() const { return curveAmount; }
    float FirstZ() const { return firstZ; }
    // The recorded positions, newest first.
    std::vector<Vector3> BeforeVecList() const;
    int ChkBeforeVecLength() const { return chkBeforeVecLength; }
    BoxCollider* Bxc() const { return bxc; }
    bool IsHost() const { return isHost; }
    bool ControlFlag() const { return controlFlag; }
    // Unlocking applies the input held while locked (a finger down, the pointer's place when the
    // racket follows it), so a still pointer counts from the serve on.
    void SetControlFlag(bool flag);
    int DirectIdx() const { return directIdx; }
    bool IsAIBattle() const { return isAIBattle; }
    bool IsHit() const { return isHit; }
    Vector3 MoveTargetPos() const { return moveTargetPos; }
    Vector3 Velocity() const { return velocity; }
    Vector2 BaseTransform() const { return baseTransform; }
    Color OriginColor() const { return originColor; }

    // ---- operations ----
    void SetTouchUI(TouchUI* area);
    void SetJoystick(Joystick* joystick);
    void InitPosition();
    void OnMove();
    // The racket-follows-the-pointer option: the target is where the pointer's ray through the
    // main camera meets the racket's plane, kept inside the reach. The player's own racket only.
    void PointTo(Vector2 screenPixel);
    void SetCurveAmount();
    Vector3 GetBeforeVec() const;
    // Holds the round's ball in front of this racket until FireServeBall launches it.
    void PlaceServeBall(BallCtrl* ball);
    void FireServeBall();
    void CollisionBall();

    // Networked copy: the latest position from the stream (already held to its square, its
    // velocity to a racket's) and the tick's age, seconds.
    void ApplyStreamTick(Vector3 position, Vector3 streamVelocity, double ageSeconds);
    // The stream's velocity is a movement per frame; a tick is carried forward by this many of
    // them per second of its age.
    static constexpr float STREAM_LEAD_PER_SECOND = 25.0f;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void NotePointer(Vector2 screenPixel);  // the last place the pointer was seen, applied at the unlock
    Sequence ChkCurveAmount();
    Sequence MoveLerp();
    Sequence HitBall();
    Material* GetMaterial() const;

    Ref<TouchUI> touchUI;
    Ref<Joystick> joystick;
    bool isAIBattle = true;
    bool isHost = false;
    bool controlFlag = false;
    BoxCollider* bxc = nullptr;
    Vector3 beforePos;
    Color originColor;
    bool isHit = false;
    int directIdx = 1;
    float firstZ = 0;
    // A ring of the newest positions (no allocation per frame); beforeHead is the newest.
    std::vector<Vector3> beforeVecList;
    size_t beforeHead = 0;
    Vector3 moveTargetPos;
    Vector3 curveAmount;
    Vector3 velocity;
    float delay = 0;
    Ref<BallCtrl> serveBall;
    Vector2 baseTransform;
    Vector3 syncPos;
    SequenceHandle hitBallSequence;
    // The touch area can outlive the racket (a networked racket leaves with its owner).
    SubscriptionId touchDownId = 0, touchUpId = 0, touchDragId = 0, touchHoverId = 0;
    bool touchHeld = false;
    bool pointerSeen = false;
    Vector2 lastPointer;
};

}  // namespace swerve
