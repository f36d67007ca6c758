// Curve shots: the grade of a hit, its score and speed-up, the bend after every physics step and
// the two wall hits that end it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/PhysicsSystem.h"
#include "support/StageFixture.h"

namespace swerve::test {
namespace {

class BallCurveTest : public StageFixture {
protected:
    // The per-step push of a curve, by hand: vec × curvePower × speed factor × step length.
    Vector3 CurveVelocity(const BallCtrl& b, Vector2 vec) const {
        const float speedAmount = (b.forwardSpeed - b.FirstForwardSpeed()) * 0.35f + 1.0f;
        const float dt = engine->fixedDeltaTime;
        return Vector3(vec.x * b.curvePower * speedAmount * dt, vec.y * b.curvePower * speedAmount * dt, 0);
    }
    // R bounded by its magnitude as a wall hit bounds it.
    static Vector3 Bounded(Vector3 R) {
        const float m = R.Magnitude();
        if (m < 2.5f) return R * (3.0f - m);
        if (m > 5.0f) return R.Normalized() * 5.0f;
        return R;
    }
    static Vector3 Sideways(Vector3 R, float z) { return Vector3(R.x, R.y, z); }
    void StartCombo() { game->DisableCombo(); }
};

// ---- grades ---------------------------------------------------------------------------------

// A slow ball (0.5) shows each grade's own speed-up: min(0.5 × (1 + p/100), 0.75) with p 10, 15
// or 25.
TEST_F(BallCurveTest, TheMagnitudeOfTheCurveAmountPicksTheGrade) {
    using CT = BallCtrl::CurveType;
    const float above = 1.0f;
    const struct {
        const char* name;
        Vector3 amount;
        CT grade;
        int score;
        float speed;
    } cases[] = {
        {"no movement", Vector3(0, 0, 0), CT::None, 0, 0.5f},
        {"0.025 is still plain", Vector3(0.025f, 0, 0), CT::None, 0, 0.5f},
        {"z does not count", Vector3(0.02f, 0, 0.5f), CT::None, 0, 0.5f},
        {"just above 0.025", Vector3(std::nextafter(0.025f, above), 0, 0), CT::NormalCurve, 50, 1.05f},
        {"0.055 is normal", Vector3(0, -0.055f, 0), CT::NormalCurve, 50, 1.05f},
        {"x and y together: 0.05", Vector3(0.03f, -0.04f, 0), CT::NormalCurve, 50, 1.05f},
        {"just above 0.055", Vector3(std::nextafter(0.055f, above), 0, 0), CT::PowerCurve, 75, 1.075f},
        {"0.085 is power", Vector3(-0.085f, 0, 0), CT::PowerCurve, 75, 1.075f},
        {"just above 0.085", Vector3(0, std::nextafter(0.085f, above), 0), CT::SuperCurve, 150, 1.125f},
        {"the racket's largest", Vector3(0.1f, 0.1f, 0), CT::SuperCurve, 150, 1.125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float g = Vector3(c.amount.x, c.amount.y, 0).Magnitude();
        EXPECT_EQ(BallCtrl::GetCurveType(g), c.grade);

        BallTuning tuning;
        tuning.forwardSpeed = 0.5f;
        BallCtrl& b = SpawnBall(tuning);
        const Vector3 v(1.0f, 0.5f, 0.5f);
        b.Body()->SetVelocity(v);
        StartCombo();
        const int score = game->Score();
        b.TryCurve(c.amount, /*isMyRacket=*/true);

        const bool curve = c.grade != CT::None;
        EXPECT_EQ(b.IsCurve(), curve);
        EXPECT_EQ(game->Score() - score, c.score);
        EXPECT_EQ(game->ComboCnt(), curve ? 1 : 0);
        EXPECT_FLOAT_EQ(b.forwardSpeed, c.speed);
        EXPECT_FLOAT_EQ(b.wallReflectPower, 3.0f + (c.speed - 0.5f) * 0.5f);
        if (curve) {
            EXPECT_TRUE(Bits(b.Velocity(), Vector3(v.x * 0.7f, v.y * 0.7f, v.z))) << "x and y lose 0.3 at once";
            EXPECT_TRUE(Bits(b.CurveVelo(), CurveVelocity(b, Vector2(c.amount.x, c.amount.y))));
        } else {
            EXPECT_TRUE(Bits(b.Velocity(), v));
        }
        DestroyBall();
    }
}

// At 25 or faster a curve still scores but no longer speeds the ball up.
TEST_F(BallCurveTest, ACurveAtTwentyFiveOrMoreScoresWithoutSpeedingUp) {
    const struct {
        float speed;
        float expectedSpeed;
        float expectedWallPower;
    } cases[] = {{24.9f, 25.65f, 3.375f}, {25.0f, 25.0f, 3.0f}, {31.0f, 31.0f, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        BallCtrl& b = SpawnBall();
        b.forwardSpeed = c.speed;
        StartCombo();
        const int score = game->Score();
        b.TryCurve(Vector3(0.1f, 0, 0), true);
        EXPECT_TRUE(b.IsCurve());
        EXPECT_EQ(game->Score() - score, 150);
        EXPECT_FLOAT_EQ(b.forwardSpeed, c.expectedSpeed);
        EXPECT_FLOAT_EQ(b.wallReflectPower, c.expectedWallPower);
        DestroyBall();
    }
}

// ---- combo and plain returns ----------------------------------------------------------------

// Own curves raise the combo; from the third on a curve adds 10 × the combo to its base. The
// opponent's hits leave score and combo alone; an own plain return resets the combo.
TEST_F(BallCurveTest, OwnCurvesBuildACombo) {
    const struct {
        const char* name;
        float g;
        bool mine;
        int points;
        int combo;
    } steps[] = {
        {"normal", 0.04f, true, 50, 1},
        {"power", 0.07f, true, 75, 2},
        {"opponent's super", 0.1f, false, 0, 2},
        {"opponent's plain return", 0.0f, false, 0, 2},
        {"super, third of the combo", 0.1f, true, 150 + 30, 3},
        {"normal, fourth", 0.04f, true, 50 + 40, 4},
        {"power, fifth", 0.07f, true, 75 + 50, 5},
        {"own plain return", 0.01f, true, 0, 0},
        {"normal starts again", 0.04f, true, 50, 1},
    };
    BallCtrl& b = SpawnBall();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const int score = game->Score();
        b.TryCurve(Vector3(0, s.g, 0), s.mine);
        EXPECT_EQ(game->Score() - score, s.points);
        EXPECT_EQ(game->ComboCnt(), s.combo);
    }
    EXPECT_EQ(game->MaxComboCnt(), 5);
}

// A plain return slows the ball only strictly between 20 and 25, whoever made it; only the own
// racket's resets the combo.
TEST_F(BallCurveTest, APlainReturnSlowsAFastBallAndResetsOnlyTheOwnCombo) {
    const struct {
        float speed;
        bool mine;
        float expectedSpeed;
        float expectedWallPower;
        int expectedCombo;
    } cases[] = {
        {20.0f, true, 20.0f, 3.0f, 0}, {20.5f, true, 19.5f, 2.9f, 0},  {22.0f, true, 21.0f, 2.9f, 0},
        {25.0f, true, 25.0f, 3.0f, 0}, {22.0f, false, 21.0f, 2.9f, 2}, {25.0f, false, 25.0f, 3.0f, 2},
        {9.0f, false, 9.0f, 3.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << (c.mine ? " own" : " opponent's"));
        BallCtrl& b = SpawnBall();
        b.forwardSpeed = c.speed;
        StartCombo();
        game->TriggerCombo();
        game->TriggerCombo();
        const int score = game->Score();
        b.TryCurve(Vector3(0.02f, 0.01f, 0), c.mine);
        EXPECT_FALSE(b.IsCurve());
        EXPECT_FLOAT_EQ(b.forwardSpeed, c.expectedSpeed);
        EXPECT_FLOAT_EQ(b.wallReflectPower, c.expectedWallPower);
        EXPECT_EQ(game->ComboCnt(), c.expectedCombo);
        EXPECT_EQ(game->Score(), score);
        DestroyBall();
    }
}

// ---- the bend -------------------------------------------------------------------------------

// A constant sideways acceleration, amount × curvePower × speed factor, whatever the step length.
class BallCurveStepTest : public BallCurveTest, public testing::WithParamInterface<float> {};

TEST_P(BallCurveStepTest, TheBendIsAConstantAccelerationWhateverTheStepLength) {
    engine->fixedDeltaTime = GetParam();
    BallTuning tuning;
    tuning.forwardSpeed = 1.0f;
    BallCtrl& b = SpawnBall(tuning);
    const Vector3 v0(0.5f, -0.3f, 1.0f);
    b.Body()->SetVelocity(v0);
    const Vector2 amount(0.03f, -0.02f);
    b.TryCurve(Vector3(amount.x, amount.y, 0), true);  // 1 -> 1.75: speed factor 1.2625
    const Vector3 push = CurveVelocity(b, amount);
    ASSERT_TRUE(Bits(b.CurveVelo(), push));

    Vector3 expected = b.Velocity();
    const int steps = int(std::lround(1.0 / double(GetParam())));
    for (int i = 0; i < steps; ++i) {
        StepPhysics();
        expected = Vector3(expected.x + push.x, expected.y + push.y, expected.z);
        ASSERT_TRUE(Bits(b.Velocity(), expected)) << "after step " << i + 1;
    }
    ASSERT_TRUE(contacts.empty());
    const float speedAmount = (1.75f - 1.0f) * 0.35f + 1.0f;
    EXPECT_NEAR(b.Velocity().x, 0.7f * v0.x + amount.x * 45.0f * speedAmount, 1e-4f);
    EXPECT_NEAR(b.Velocity().y, 0.7f * v0.y + amount.y * 45.0f * speedAmount, 1e-4f);
    EXPECT_EQ(b.Velocity().z, v0.z);
}

INSTANTIATE_TEST_SUITE_P(StepLengths, BallCurveStepTest, testing::Values(0.02f, 0.01f));

// ---- walls of a curve -----------------------------------------------------------------------

// The first wall adds the curve push (weighted by curveReflectPower, without wallReflectPower),
// the second reflects as usual and ends the curve, the third is a plain wall.
TEST_F(BallCurveTest, TwoWallsEndACurve) {
    BallTuning tuning;
    tuning.forwardSpeed = 0.5f;
    BallCtrl& b = SpawnBall(tuning);
    b.Body()->SetVelocity(Vector3(-3, 0, 0.5f));
    b.TryCurve(Vector3(-0.03f, 0, 0), false);  // pushes towards the left wall, and back to it
    const Vector3 push = b.CurveVelo();
    ASSERT_TRUE(StepUntilContacts(3, 10.0));

    const ContactRecord& first = contacts[0];
    EXPECT_EQ(first.layer, GameLayers::Wall);
    EXPECT_TRUE(first.before.isCurve);
    EXPECT_EQ(first.before.wallReflectCnt, 0);
    EXPECT_TRUE(Bits(first.outgoing, Sideways(Bounded(Reflected(first) + push * b.curveReflectPower), 0.5f)));
    EXPECT_TRUE(first.after.isCurve);
    EXPECT_EQ(first.after.wallReflectCnt, 1);

    const ContactRecord& second = contacts[1];
    EXPECT_EQ(second.name, first.name) << "the push brings the ball back to the same wall";
    EXPECT_EQ(second.before.wallReflectCnt, 1);
    EXPECT_TRUE(Bits(second.outgoing, Sideways(Bounded(Reflected(second) * b.wallReflectPower), 0.5f)));
    EXPECT_FALSE(second.after.isCurve);
    EXPECT_EQ(second.after.wallReflectCnt, 0);

    const ContactRecord& third = contacts[2];
    EXPECT_NE(third.name, second.name);
    EXPECT_FALSE(third.before.isCurve);
    EXPECT_TRUE(Bits(third.arrival, second.outgoing)) << "no push after the curve ended";
    EXPECT_TRUE(Bits(third.outgoing, Sideways(Bounded(Reflected(third) * b.wallReflectPower), 0.5f)));
    EXPECT_FALSE(third.after.isCurve);
    EXPECT_EQ(third.after.wallReflectCnt, 0);
}

// A curve's trail lasts long enough to show the bend; when two walls end the curve the trail
// draws back to its own length over a few frames instead of vanishing, and a new curve that comes
// while it draws back gets its long trail and keeps it.
TEST_F(BallCurveTest, ACurvesTrailLastsLongerAndDrawsBackWhenTheCurveEnds) {
    BallTuning tuning;
    tuning.forwardSpeed = 0.5f;
    BallCtrl& b = SpawnBall(tuning);
    TrailRenderer& trail = *b.object().GetComponent<TrailRenderer>();
    const float own = trail.time;
    ASSERT_LT(own, BallCtrl::CURVE_TRAIL_SECONDS);
    b.TryCurve(Vector3(0, 0, 0), false);
    EXPECT_EQ(trail.time, own) << "a plain hit";

    b.Body()->SetVelocity(Vector3(-3, 0, 0.5f));
    b.TryCurve(Vector3(-0.03f, 0, 0), false);
    EXPECT_EQ(trail.time, BallCtrl::CURVE_TRAIL_SECONDS);
    ASSERT_TRUE(StepUntilContacts(2, 10.0));
    ASSERT_FALSE(b.IsCurve()) << "two walls end it";
    StepPhysics();
    EXPECT_GT(trail.time, own) << "cut at once";
    EXPECT_LT(trail.time, BallCtrl::CURVE_TRAIL_SECONDS);

    b.TryCurve(Vector3(0, 0.09f, 0), false);
    StepPhysics(3);
    ASSERT_TRUE(b.IsCurve());
    EXPECT_EQ(trail.time, BallCtrl::CURVE_TRAIL_SECONDS) << "a new curve while the last one's trail drew back";

    b.TryCurve(Vector3(0, 0, 0), false);  // a plain return ends that curve
    const double back = (BallCtrl::CURVE_TRAIL_SECONDS - own) / BallCtrl::TRAIL_RETRACT_RATE;
    StepPhysics(int(back / FixedStep()) + 3);
    EXPECT_EQ(trail.time, own);
}

// A new racket hit ends the running curve first: its wall count starts again, and from then on
// only the new curve's push bends the ball (a plain return leaves it unbent).
TEST_F(BallCurveTest, ANewHitReplacesTheRunningCurve) {
    const struct {
        const char* name;
        Vector2 amount;
    } cases[] = {{"new curve", Vector2(0, 0.09f)}, {"plain return", Vector2(0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        contacts.clear();
        BallTuning tuning;
        tuning.forwardSpeed = 0.5f;
        BallCtrl& b = SpawnBall(tuning, Vector3(-1.5f, 0, 0));
        b.Body()->SetVelocity(Vector3(-3, 0, 0.5f));
        b.TryCurve(Vector3(-0.03f, 0, 0), false);
        ASSERT_TRUE(StepUntilContacts(1));
        ASSERT_EQ(b.WallReflectCnt(), 1);

        const Vector3 v = b.Velocity();
        b.TryCurve(Vector3(c.amount.x, c.amount.y, 0), false);
        const bool curve = c.amount.Magnitude() > 0;
        EXPECT_EQ(b.IsCurve(), curve);
        EXPECT_EQ(b.WallReflectCnt(), 0);
        const Vector3 push = curve ? CurveVelocity(b, c.amount) : Vector3(0, 0, 0);
        if (curve) {
            EXPECT_TRUE(Bits(b.CurveVelo(), push));
        }
        Vector3 expected = curve ? Vector3(v.x * 0.7f, v.y * 0.7f, v.z) : v;
        EXPECT_TRUE(Bits(b.Velocity(), expected));
        for (int i = 0; i < 3; ++i) {
            StepPhysics();
            expected = Vector3(expected.x + push.x, expected.y + push.y, expected.z);
            EXPECT_TRUE(Bits(b.Velocity(), expected)) << "after step " << i + 1;
        }
        ASSERT_EQ(contacts.size(), 1u);
        if (curve) {
            ASSERT_TRUE(StepUntilContacts(2));
            const ContactRecord& next = contacts[1];
            EXPECT_EQ(next.before.wallReflectCnt, 0) << "the first wall of the new curve";
            EXPECT_TRUE(Bits(next.outgoing, Sideways(Bounded(Reflected(next) + push * b.curveReflectPower), 0.5f)));
            EXPECT_TRUE(next.after.isCurve);
        }
        DestroyBall();
    }
}

// ---- curves from racket hits ----------------------------------------------------------------

// Against the computer every racket hit decides a curve from the racket's CurveAmount, the
// opponent's too; only the own racket's curve scores and speeds the ball up.
TEST_F(BallCurveTest, AMovingRacketCurvesTheBall) {
    for (const bool mine : {true, false}) {
        SCOPED_TRACE(mine ? "own racket" : "opponent's racket");
        contacts.clear();
        RacketCtrl& racket = mine ? *myRacket : *enemyRacket;
        const float towards = racket.FirstZ() > 0 ? 1.0f : -1.0f;
        BallCtrl& b = SpawnBall(BallTuning(), Vector3(0, 0, 0), int(towards));
        StartCombo();
        const int score = game->Score();
        // A sideways jump of 0.06: the mean of the last three positions lies 0.04 behind it.
        const Vector3 at = racket.object().position();
        racket.object().SetPosition(at + Vector3(0.06f, 0, 0));
        StepPhysics();
        LaunchAt(racket, Vector2(0.1f, 0.2f), Vector3(0, 0, 9 * towards));
        StepPhysics();

        ASSERT_EQ(contacts.size(), 1u);
        const ContactRecord& r = contacts[0];
        const Vector2 amount(r.racketCurveAmount.x, r.racketCurveAmount.y);
        ASSERT_EQ(BallCtrl::GetCurveType(amount.Magnitude()), BallCtrl::CurveType::NormalCurve);
        const Vector3 h = Vector3(r.point.x, 0.75f * r.point.y, 0).Normalized();
        const Vector3 reflected = Reflected(r) * 0.7f + h * b.racketReflectPower;
        EXPECT_TRUE(Bits(r.outgoing, Vector3(reflected.x * 0.7f, reflected.y * 0.7f, 9.5f * -towards)));
        EXPECT_TRUE(b.IsCurve());
        EXPECT_TRUE(Bits(b.CurveVelo(), CurveVelocity(b, amount)));
        EXPECT_FLOAT_EQ(b.forwardSpeed, mine ? 10.25f : 9.5f);
        EXPECT_EQ(game->Score() - score, mine ? 10 + 50 : 0);
        EXPECT_EQ(game->ComboCnt(), mine ? 1 : 0);
        DestroyBall();
        racket.InitPosition();
        StepPhysics(4);
    }
}

// The score, the combo and everything else a hit sets off beyond the ball's motion wait for the
// physics step to end: inside it a pop-up would open and a message leave while the stage is half
// moved. The ball's own motion is decided at the contact.
TEST_F(BallCurveTest, WhatAHitSetsOffHappensOnceThePhysicsStepIsOver) {
    BallCtrl& b = SpawnBall(BallTuning(), Vector3(0, 0, 0), 1);
    StartCombo();
    std::vector<bool> duringContact;
    const auto inContact = [&] { duringContact.push_back(PhysicsSystem::Of(*engine).CurrentContact(*b.Body())); };
    const SubscriptionId scoreId = game->OnChangeScore.Subscribe([&](int) { inContact(); });
    const SubscriptionId comboId = game->OnCombo.Subscribe([&](int) { inContact(); });
    RacketCtrl& racket = *myRacket;
    const float towards = racket.FirstZ() > 0 ? 1.0f : -1.0f;
    racket.object().SetPosition(racket.object().position() + Vector3(0.06f, 0, 0));
    StepPhysics();
    const int score = game->Score();
    LaunchAt(racket, Vector2(0.1f, 0.2f), Vector3(0, 0, 9 * towards));
    StepPhysics();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_TRUE(b.IsCurve()) << "the curve bends from the contact's own step";
    EXPECT_EQ(game->Score() - score, 10 + 50) << "and the step's end has scored the hit and its curve";
    EXPECT_EQ(duringContact, std::vector<bool>({false, false, false})) << "score, combo, curve's score";
    game->OnChangeScore.Unsubscribe(scoreId);
    game->OnCombo.Unsubscribe(comboId);
}

}  // namespace
}  // namespace swerve::test
