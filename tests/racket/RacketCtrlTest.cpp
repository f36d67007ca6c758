// The racket on its own: curve measurement, easing, relative drags, the hit flash and input lock,
// the serve, the networked copy's smoothing, and letting go of the touch area.
#include <gtest/gtest.h>

#include <vector>

#include "RacketFixture.h"
#include "ball/BallCtrl.h"
#include "net/RemoteValues.h"

namespace swerve::test {
namespace {

// ---- curve amount ---------------------------------------------------------------------------

class RacketCurveTest : public RacketFixture {};

// Each amount is the mean of the newest `length` positions minus the current position, scaled by a
// factor that falls as sensitivity rises. The expected values fit 1.3 - 0.5 * sensitivity: 1.2 at
// 0.2, 1 at 0.6 and 0.8 at 1.0. A result longer than 0.1 is cut back to that length with its
// direction kept.
TEST_F(RacketCurveTest, CurveIsTheScaledGapFromTheMeanOfTheNewestPositionsToTheCurrentOne) {
    // Positions are set and measured by hand, one measurement per entry of `path`; `expected` is
    // the curve amount after each. The list starts with zeros, which count in the mean (z too).
    struct Case {
        const char* name;
        float sensitivity;
        // Number of positions averaged. The sum is divided by this from the first measurement on,
        // so with 5 entries a single 0.1 gives a mean of 0.02 and an amount of -0.08.
        int length;
        // Where the racket is made. It does not seed the position list, so a racket made off
        // centre still measures a gap at first, even if it never moves.
        Vector3 created;
        // The first entry is itself a measured position and pushes out one of the starting zeros.
        std::vector<Vector3> path;
        // Traced for x in the window of three: [0.03, 0, 0] has mean 0.01, so 0.01 - 0.03 = -0.02;
        // [0.06, 0.03, 0] gives 0.03 - 0.06 = -0.03; [0.06, 0.06, 0.03] gives 0.05 - 0.06 = -0.01;
        // three equal entries give 0.
        std::vector<Vector2> expected;
    };
    const Case cases[] = {
        {"still at the centre",
         0.6f,
         3,
         Vector3(0, 0, kMyZ),
         {Vector3(0, 0, kMyZ), Vector3(0, 0, kMyZ), Vector3(0, 0, kMyZ), Vector3(0, 0, kMyZ)},
         {Vector2(0, 0), Vector2(0, 0), Vector2(0, 0), Vector2(0, 0)}},
        // Only the newest three count: once the racket rests, the amount decays to zero.
        {"window of three, factor 1 at 0.6",
         0.6f,
         3,
         Vector3(0, 0, 0),
         {Vector3(0.03f, 0, 0), Vector3(0.06f, 0, 0), Vector3(0.06f, 0, 0), Vector3(0.06f, 0, 0)},
         {Vector2(-0.02f, 0), Vector2(-0.03f, 0), Vector2(-0.01f, 0), Vector2(0, 0)}},
        {"factor 1.2 at 0.2", 0.2f, 3, Vector3(0, 0, 0), {Vector3(0.03f, -0.015f, 0)}, {Vector2(-0.024f, 0.012f)}},
        {"factor 0.8 at 1.0", 1.0f, 3, Vector3(0, 0, 0), {Vector3(0.03f, -0.015f, 0)}, {Vector2(-0.016f, 0.008f)}},
        // d = (-0.6, -0.2): both parts shrink together to the unit vector times 0.1, against the swipe.
        {"fast swipe", 0.6f, 3, Vector3(0, 0, 0), {Vector3(0.9f, 0.3f, 0)}, {Vector2(-0.0948683f, -0.0316228f)}},
        // d = (-0.02, -0.12): y alone is over the bound, and x shrinks with it.
        {"y alone over the bound",
         0.6f,
         3,
         Vector3(0, 0, 0),
         {Vector3(0.03f, 0.18f, 0)},
         {Vector2(-0.0164399f, -0.0986394f)}},
        // The creation zeros pull the mean towards z = 0 as well; the unit vector then spends
        // nearly all its length on z, so x is tiny until the list has filled.
        {"created off centre",
         0.6f,
         3,
         Vector3(0.6f, 0, kMyZ),
         {Vector3(0.6f, 0, kMyZ), Vector3(0.6f, 0, kMyZ), Vector3(0.6f, 0, kMyZ)},
         {Vector2(-0.0085401f, 0), Vector2(-0.0085401f, 0), Vector2(0, 0)}},
        {"longer window divides by its length",
         0.6f,
         5,
         Vector3(0, 0, 0),
         {Vector3(0.1f, 0, 0), Vector3(0.1f, 0, 0)},
         {Vector2(-0.08f, 0), Vector2(-0.06f, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionManager::sensitivity() = c.sensitivity;
        RacketCtrl& r = MakeRacket(c.created, false, c.length);
        // Checked before any frame has run, so the list holds nothing but its starting zeros and
        // the measurements below are the only ones made.
        ASSERT_EQ(r.BeforeVecList(), std::vector<Vector3>(size_t(c.length), Vector3(0, 0, 0)));
        for (size_t i = 0; i < c.path.size(); ++i) {
            r.object().SetPosition(c.path[i]);
            r.SetCurveAmount();
            EXPECT_TRUE(Near(r.CurveAmount(), Vector3(c.expected[i].x, c.expected[i].y, 0), 1e-6f))
                << "after " << i + 1;
            // Compared exactly: z takes part in the length that is bounded, but is dropped from
            // the result.
            EXPECT_EQ(r.CurveAmount().z, 0.0f);
            EXPECT_EQ(r.BeforeVecList().size(), size_t(c.length));
            // The current position is already in the list when the mean is taken, so it pulls the
            // mean towards itself by 1/length.
            EXPECT_EQ(r.BeforeVecList().front(), c.path[i]) << "newest first";
        }
        engine->Destroy(r.object());
        Step();
    }
}

// Recording on fixed steps would enter the same position two or three times a frame: the first
// 0.03 would then give -0.01 or 0 instead of -0.02.
TEST_F(RacketCurveTest, MeasuredOnceAfterEveryFrameWhateverTheFixedSteps) {
    RacketCtrl& r = MakeRacket(Vector3(0, 0, kMyZ), false);
    // Frames of 0.05 s hold two or three fixed steps each; only the frame end records.
    Step(0.05);  // first frame: recorded at start and at the end, [p0, p0, 0]
    // The first placement pushes the last starting zero out of the list, so all entries share one
    // z, the z gap is nil and the bound of 0.1 is not reached. The means are then 0.01, 0.03 and
    // 0.05.
    const float xs[] = {0.03f, 0.06f, 0.06f};
    const float expected[] = {-0.02f, -0.03f, -0.01f};
    for (int i = 0; i < 3; ++i) {
        r.object().SetPosition(Vector3(xs[i], 0, kMyZ));
        Step(0.05);
        EXPECT_TRUE(Near(r.CurveAmount(), Vector3(expected[i], 0, 0), 1e-6f)) << "frame " << i + 2;
    }
}

// ---- easing ---------------------------------------------------------------------------------

class RacketEasingTest : public RacketFixture {};

// The fraction is 20 times the fixed step length, held at 1. At 0.02 it is 0.4, so x on its way to
// 0.6 goes 0.24, 0.384, 0.4704, 0.52224 over the four frames.
TEST_F(RacketEasingTest, EveryFrameEndClosesAFractionOfTheGapSetByTheFixedStepLength) {
    const struct {
        float fixedDeltaTime;
        double frame;
        float t;
    } cases[] = {
        {0.02f, 1.0 / 60, 0.4f},
        {0.02f, 1.0 / 30, 0.4f},  // the frame time does not enter
        {0.01f, 1.0 / 60, 0.2f},
        {0.06f, 1.0 / 60, 1.0f},  // 1.2 is held at 1: the racket lands on the target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixedDeltaTime);
        engine->fixedDeltaTime = c.fixedDeltaTime;
        Joystick& j = MakeJoystick();
        RacketCtrl& r = MakeRacket(Vector3(0, 0, kMyZ));
        Bind(r, j);
        Step(c.frame);
        r.SetControlFlag(true);
        Down(Vector2(500, 500));
        Drag(Vector2(600, 550));
        // The drag of (100, 50) pixels is (1, 0.5) knob radii, which at a sensitivity of 0.6 moves
        // the target by (0.6, 0.3) from the centre.
        const Vector3 target(0.6f, 0.3f, kMyZ);
        ASSERT_TRUE(Near(r.MoveTargetPos(), target));
        Vector3 expected = r.object().position();
        for (int frame = 0; frame < 4; ++frame) {
            // The gap is taken afresh from the last position each frame, so the racket slows as it
            // nears the target and lands on it only when t is 1.
            expected = expected + (target - expected) * c.t;
            Step(c.frame);
            EXPECT_TRUE(Near(r.object().position(), expected, 1e-6f)) << "frame " << frame;
        }
        engine->Destroy(r.object());
        engine->Destroy(j.object());
        Step(c.frame);
    }
}

// ---- drags ----------------------------------------------------------------------------------

class RacketDragTest : public RacketFixture {};

// Each axis is held to -1.5..1.5 on its own. For the third case x is 1 + 4 * 0.6 = 3.4, held at
// 1.5, while y is -1.2 + 0.5 * 0.6 = -0.9 and stays as it is.
TEST_F(RacketDragTest, TargetIsTheBasePlusTheDragTimesSensitivityHeldInASquare) {
    // `drag` is the joystick's Position (knob radii); maxRange 100 on a 1080 x 1920 screen.
    const struct {
        const char* name;
        Vector2 base;
        Vector2 drag;
        float sensitivity;
        bool inRoom;
        bool isHost;
        // For the room guest the drag's x is subtracted: 0.2 - 1 * 0.5 = -0.3, while y is added as
        // usual: 0.1 + 0.5 = 0.6. The base itself is not mirrored.
        Vector2 expected;
    } cases[] = {
        {"from the centre", Vector2(0, 0), Vector2(1, 0.5f), 0.6f, false, false, Vector2(0.6f, 0.3f)},
        {"from elsewhere", Vector2(0.5f, -0.5f), Vector2(-2, 1), 1.0f, false, false, Vector2(-1.5f, 0.5f)},
        {"x held, y free", Vector2(1, -1.2f), Vector2(4, 0.5f), 0.6f, false, false, Vector2(1.5f, -0.9f)},
        {"corner of the square", Vector2(0, 0), Vector2(-10, -10), 1.0f, false, false, Vector2(-1.5f, -1.5f)},
        {"room guest mirrors x only", Vector2(0.2f, 0.1f), Vector2(1, 1), 0.5f, true, false, Vector2(-0.3f, 0.6f)},
        {"room host", Vector2(0.2f, 0.1f), Vector2(1, 1), 0.5f, true, true, Vector2(0.7f, 0.6f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        racketRole = RoleOf(c.inRoom, c.isHost);
        OptionManager::sensitivity() = c.sensitivity;
        Joystick& j = MakeJoystick();
        RacketCtrl& r = MakeRacket(Vector3(c.base.x, c.base.y, kMyZ));
        Bind(r, j);
        Step();
        r.SetControlFlag(true);
        Down(Vector2(500, 500));
        // The base is taken at touch-down, before any drag, and is the racket's own place rather
        // than the finger's.
        EXPECT_TRUE(Near(r.BaseTransform(), c.base));
        Drag(Vector2(500 + 100 * c.drag.x, 500 + 100 * c.drag.y));
        EXPECT_TRUE(Near(r.MoveTargetPos(), Vector3(c.expected.x, c.expected.y, kMyZ)));
        EXPECT_EQ(r.Velocity(), Vector3(0, 0, 0)) << "a drag moves the target, never the racket";
        engine->Destroy(r.object());
        engine->Destroy(j.object());
        Step();
        racketRole = MatchRole::Computer;
    }
}

// If a new touch started from the old target instead, the racket would be sent on by a distance it
// had not yet covered, and the drag would not feel relative to what is on screen.
TEST_F(RacketDragTest, TouchingDownWhileEasingStartsFromWhereTheRacketIsNow) {
    Joystick& j = MakeJoystick();
    RacketCtrl& r = MakeRacket(Vector3(0, 0, kMyZ));
    Bind(r, j);
    Step();
    r.SetControlFlag(true);
    Down(Vector2(500, 500));
    Drag(Vector2(600, 550));  // target (0.6, 0.3)
    // Lifting the finger leaves the target as it is, so the two frames below still ease towards
    // it: x reaches 0.24 and then 0.384, which leaves a gap of 0.216 for the check.
    Up(Vector2(600, 550));
    Step();
    Step();
    const Vector3 now = r.object().position();
    ASSERT_GT(std::fabs(now.x - 0.6f), 0.1f) << "still on its way";

    Down(Vector2(200, 200));
    EXPECT_TRUE(Near(r.BaseTransform(), Vector2(now.x, now.y)));
    Drag(Vector2(250, 200));  // half a radius right
    // Half a radius times 0.6 is 0.3, added to the place read at the second touch-down. Measured
    // from the old target, x would come to 0.9.
    EXPECT_TRUE(Near(r.MoveTargetPos(), Vector3(now.x + 0.3f, now.y, kMyZ)));
}

// The control flag gates only the change of target; the movement towards the target already set
// does not depend on it.
TEST_F(RacketDragTest, WithoutControlDragsAreIgnoredButEasingGoesOn) {
    Joystick& j = MakeJoystick();
    RacketCtrl& r = MakeRacket(Vector3(0, 0, kMyZ));
    Bind(r, j);
    Step();
    r.SetControlFlag(true);
    Down(Vector2(500, 500));
    Drag(Vector2(600, 550));
    const Vector3 target(0.6f, 0.3f, kMyZ);

    r.SetControlFlag(false);
    Drag(Vector2(300, 300));
    EXPECT_TRUE(Near(r.MoveTargetPos(), target));
    const Vector3 before = r.object().position();
    Step();
    EXPECT_TRUE(Near(r.object().position(), before + (target - before) * 0.4f, 1e-6f));

    r.SetControlFlag(true);
    // No new touch-down is needed once control is back. The drag still counts from (500, 500) and
    // from the base taken there: -200 pixels is -2 radii, times 0.6 is -1.2, although the racket
    // has eased away from the centre meanwhile.
    Drag(Vector2(300, 300));
    EXPECT_TRUE(Near(r.MoveTargetPos(), Vector3(-1.2f, -1.2f, kMyZ)));
}

// A handler left behind would be called on a destroyed racket at the next touch, so all three
// events must drop back to the joystick's single one.
TEST_F(RacketDragTest, ADestroyedRacketLetsGoOfTheTouchArea) {
    Joystick& j = MakeJoystick();
    RacketCtrl& r = MakeRacket(Vector3(0, 0, kMyZ));
    Bind(r, j);
    Step();
    ASSERT_EQ(touch->OnTouchDown.Count(), 2u) << "the joystick's and the racket's";

    engine->Destroy(r.object());
    Step();
    EXPECT_EQ(touch->OnTouchDown.Count(), 1u);
    EXPECT_EQ(touch->OnTouchUp.Count(), 1u);
    EXPECT_EQ(touch->OnTouchDrag.Count(), 1u);
    // The joystick still follows the finger.
    Down(Vector2(500, 500));
    Drag(Vector2(600, 500));
    Up(Vector2(600, 500));
    EXPECT_TRUE(Near(j.Position(), Vector2(1, 0)));
}

// ---- hits -----------------------------------------------------------------------------------

class RacketHitTest : public RacketFixture {
protected:
    // Frames of 5 ms until the next fixed step has run.
    void RunToNextFixedStep() {
        // Frames of 5 ms are shorter than the fixed step, so the wait ends in the frame where the
        // step count first rises and the flash timings that follow are counted from close to that
        // step.
        const uint64_t steps = engine->fixedStepCount();
        ASSERT_TRUE(RunUntil([&] { return engine->fixedStepCount() > steps; }, 1.0, 0.005));
    }
};

TEST_F(RacketHitTest, FlashesWhiteAndLocksInputForOneStepThenTheTintReturns) {
    // Two spans start with a hit: the input lock, which ends at the next fixed step, and the flash
    // with IsHit, which lasts 0.07 s beyond that step. The checks walk through both in order, for
    // either owner and either control flag beforehand.
    const Color myColor(54 / 255.0f, 19 / 255.0f, 99 / 255.0f, 175 / 255.0f);
    const Color enemyColor(1, 0, 0, 175 / 255.0f);
    const struct {
        bool isMine;
        bool controlBefore;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "isMine " << c.isMine << ", control " << c.controlBefore);
        device.vibrations.clear();
        Joystick& j = MakeJoystick();
        RacketCtrl& r = MakeRacket(Vector3(0, 0, kMyZ), c.isMine);
        Bind(r, j);
        int hits = 0;
        r.OnHitBall.Subscribe([&] { ++hits; });
        Step();
        const Color resting = c.isMine ? myColor : enemyColor;
        ASSERT_TRUE(Near(MaterialColor(r), resting));
        r.SetControlFlag(c.controlBefore);
        Down(Vector2(500, 500));

        r.CollisionBall();
        EXPECT_EQ(hits, 1);
        EXPECT_TRUE(Near(MaterialColor(r), Color(1, 1, 1, 1)));
        EXPECT_FALSE(r.ControlFlag());
        EXPECT_TRUE(r.IsHit());
        // Only the player's own racket shakes the device, once per hit.
        ASSERT_EQ(device.vibrations.size(), c.isMine ? 1u : 0u);
        if (c.isMine) {
            EXPECT_EQ(device.vibrations[0].milliseconds, 35);
        }
        // This drag is lost, not held back for later: the same drag has to be sent again after the
        // lock before the target moves.
        Drag(Vector2(600, 500));
        EXPECT_TRUE(Near(r.MoveTargetPos(), Vector3(0, 0, kMyZ))) << "locked until the next fixed step";

        RunToNextFixedStep();
        EXPECT_TRUE(r.ControlFlag()) << "released whatever it was before the hit";
        EXPECT_TRUE(r.IsHit());
        EXPECT_TRUE(Near(MaterialColor(r), Color(1, 1, 1, 1)));
        // While the flash lasts, only a racket that is not the player's ignores drags.
        Drag(Vector2(600, 500));
        EXPECT_TRUE(Near(r.MoveTargetPos(), Vector3(c.isMine ? 0.6f : 0.0f, 0, kMyZ)));

        // The two frames straddle the end of the flash: 0.06 s is still inside the 0.07 s, and
        // 0.08 s is past it.
        Step(0.06);
        EXPECT_TRUE(Near(MaterialColor(r), Color(1, 1, 1, 1))) << "0.07 s of real time after the step";
        Step(0.02);
        EXPECT_TRUE(Near(MaterialColor(r), resting));
        EXPECT_FALSE(r.IsHit());
        EXPECT_TRUE(r.ControlFlag());
        engine->Destroy(r.object());
        engine->Destroy(j.object());
        Step();
    }
}

TEST_F(RacketHitTest, ASecondHitDuringTheFlashRestartsFlashAndLock) {
    RacketCtrl& r = MakeRacket(Vector3(0, 0, kMyZ));
    Step();
    r.SetControlFlag(true);
    // Taken before the first hit, so that the comparison at the end shows whether either flash has
    // left a sequence running.
    const size_t idle = engine->RunningSequenceCount();

    r.CollisionBall();
    RunToNextFixedStep();
    // Counted from the fixed step, not from the hit, since the 0.07 s begin once the lock is
    // released.
    const double firstFlashEnds = clock.Now() + 0.07;
    Step(0.03);
    ASSERT_TRUE(r.IsHit());

    r.CollisionBall();
    EXPECT_FALSE(r.ControlFlag());
    EXPECT_TRUE(r.IsHit());
    EXPECT_TRUE(Near(MaterialColor(r), Color(1, 1, 1, 1)));
    RunToNextFixedStep();
    EXPECT_TRUE(r.ControlFlag());
    const double secondFlashEnds = clock.Now() + 0.07;

    // The second hit comes 0.03 s after the first step, so its own flash ends more than 0.10 s
    // after that step. Looking at about 0.08 s therefore falls after the first end and before the
    // second.
    RunUntil([&] { return clock.Now() >= firstFlashEnds + 0.01; }, 1.0, 0.005);
    EXPECT_TRUE(Near(MaterialColor(r), Color(1, 1, 1, 1))) << "the first flash no longer ends it";
    EXPECT_TRUE(r.IsHit());
    RunUntil([&] { return clock.Now() >= secondFlashEnds + 0.005; }, 1.0, 0.005);
    EXPECT_FALSE(r.IsHit());
    // The replaced flash must be gone as well as the finished one; if hits piled up sequences, the
    // count would stay above idle.
    EXPECT_EQ(engine->RunningSequenceCount(), idle);
}

// ---- serve ----------------------------------------------------------------------------------

class RacketServeTest : public RacketFixture {};

TEST_F(RacketServeTest, BallWaitsInFrontOfTheRacketUntilFired) {
    const struct {
        Vector3 racket;
        int direction;
        float radius;
        float ballZ;
    } cases[] = {
        {Vector3(0.4f, -0.3f, kMyZ), -1, 0.15f, kMyZ + 0.135f},
        {Vector3(-1, 1.2f, 7), 1, 0.15f, 7 - 0.135f},
        {Vector3(0, 0, kMyZ), 1, 0.2f, kMyZ - 0.18f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        RacketCtrl& r = MakeRacket(c.racket, c.racket.z < 0, 3);
        Object& b = engine->CreateObject("Ball");
        b.AddComponent<SphereCollider>()->radius = c.radius;
        b.AddComponent<Rigidbody>();
        BallCtrl* ball = b.AddComponent<BallCtrl>([](BallCtrl& bc) {
            bc.forwardSpeed = 9;
            // With no random spread the shot goes straight along z, so the velocity can be
            // compared with 9 times the direction.
            bc.randShotRange = 0;
        });
        ball->SetBallRadius(c.radius);
        ball->SetDirection(c.direction);

        r.PlaceServeBall(ball);
        EXPECT_TRUE(Near(b.position(), Vector3(c.racket.x, c.racket.y, c.ballZ)));
        // The racket moves away after placing the ball, which shows that the ball is put down once
        // and does not follow.
        r.object().SetPosition(c.racket + Vector3(0.5f, 0.5f, 0));
        EXPECT_TRUE(Near(b.position(), Vector3(c.racket.x, c.racket.y, c.ballZ))) << "left where it was put";

        r.FireServeBall();
        EXPECT_TRUE(Near(ball->Velocity(), Vector3(0, 0, 9.0f * float(c.direction))));
        // The ball is stopped by hand so that a second firing would show: if the racket still held
        // the ball, its velocity would be 9 along z again.
        b.GetComponent<Rigidbody>()->SetVelocity(Vector3(0, 0, 0));
        r.FireServeBall();
        EXPECT_EQ(ball->Velocity(), Vector3(0, 0, 0)) << "the serve ball is let go once fired";
        engine->Destroy(b);
        engine->Destroy(r.object());
        Step();
    }
}

// ---- the networked copy ---------------------------------------------------------------------

class RacketRemoteTest : public RacketFixture {};

// The target is the sent position plus velocity times delay, where a delay of 1 is 0.04 s of age.
// The age is held to 0..1 s, so 30 s counts as 25 delays: 1 + 0.01 * 25 = 1.25. For the last case
// 1 + 0.4 * 25 = 11, which is held at the square's edge of 1.5.
TEST_F(RacketRemoteTest, CopyEasesTowardsTheExtrapolatedStreamPositionEveryFixedStep) {
    const struct {
        const char* name;
        Vector3 velocity;
        double serverTime;
        double sendTime;
        Vector3 target;
    } cases[] = {
        {"sent now: no extrapolation", Vector3(0.4f, 0, 0), 100.0, 100.0, Vector3(1, 0.5f, 7)},
        {"40 ms old: delay 1", Vector3(0.4f, 0, 0), 100.04, 100.0, Vector3(1.4f, 0.5f, 7)},
        // A tick stamped in the clock's future has no age to carry it by.
        {"clock ahead of the server", Vector3(0, -0.2f, 0), 100.0, 100.04, Vector3(1, 0.5f, 7)},
        // A tick 30 s old is carried by a second at most, and the copy stays in its square.
        {"30 s old", Vector3(0.01f, 0, 0), 130.0, 100.0, Vector3(1.25f, 0.5f, 7)},
        {"flung out of its square", Vector3(0.4f, 0, 0), 101.0, 100.0, Vector3(1.5f, 0.5f, 7)},
    };
    racketRole = MatchRole::Host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RacketCtrl& r = MakeRacket(Vector3(0.3f, 0.2f, 7), false);
        // Several fixed steps pass here without a tick; easing towards an unset target would show
        // as a drift from the starting place.
        RunFor(0.1);
        EXPECT_TRUE(Near(r.object().position(), Vector3(0.3f, 0.2f, 7))) << "no tick yet: it stays where it was made";
        r.ApplyStreamTick(Vector3(1, 0.5f, 7), c.velocity, RemoteValues::TickAge(c.serverTime, c.sendTime));
        Vector3 expected = r.object().position();
        for (int frame = 0; frame < 5; ++frame) {
            // A frame may hold no fixed step or more than one, so the steps that really ran are
            // counted and the expected position is eased once for each. From x = 0.3 towards 1 the
            // first step gives 0.3 + 0.7 * 0.3 = 0.51.
            const uint64_t before = engine->fixedStepCount();
            Step();
            for (uint64_t s = before; s < engine->fixedStepCount(); ++s)
                expected = expected + (c.target - expected) * 0.3f;
            EXPECT_TRUE(Near(r.object().position(), expected, 1e-5f)) << "frame " << frame;
        }
        engine->Destroy(r.object());
        Step();
    }
}

}  // namespace
}  // namespace swerve::test
