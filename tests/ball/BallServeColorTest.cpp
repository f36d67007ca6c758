// The serve's random draws and the ball's colour steps towards red.
#include <gtest/gtest.h>

#include <vector>

#include "platform/render/MeshRenderer.h"
#include "support/StageFixture.h"

namespace swerve::test {
namespace {

// ---- the serve ------------------------------------------------------------------------------

class BallServeTest : public StageFixture {};

// Both peers of a networked match serve their own copy from one seed, so the draws are part of
// the contract: a and b for the velocity, then c, d and e for the torque, each in [-r, r], five
// draws even when r is 0.
TEST_F(BallServeTest, DrawsTheVelocityThenTheTorqueFromTheSharedGenerator) {
    const struct {
        float range;
        int direction;
        uint32_t seed;
    } cases[] = {{1.0f, 1, 7}, {1.0f, -1, 20240611}, {2.5f, 1, 99}, {0.0f, -1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        BallTuning tuning;
        tuning.randShotRange = c.range;
        BallCtrl& b = SpawnBall(tuning, Vector3(0, 0, 0), c.direction);
        engine->random().InitState(c.seed);
        Random expected(c.seed);
        const uint64_t draws = engine->random().DrawCount();

        b.Serve();
        const float va = expected.Range(-c.range, c.range);
        const float vb = expected.Range(-c.range, c.range);
        const float tc = expected.Range(-c.range, c.range);
        const float td = expected.Range(-c.range, c.range);
        const float te = expected.Range(-c.range, c.range);
        EXPECT_EQ(engine->random().DrawCount() - draws, 5u);
        EXPECT_EQ(engine->random().GetState(), expected.GetState());
        EXPECT_TRUE(Bits(b.Velocity(), Vector3(va, vb, 9.0f * float(c.direction))));
        EXPECT_TRUE(Bits(b.Body()->angularVelocity(), Vector3(0, 0, 0))) << "a force, not an impulse";

        // Applied over the next physics step with unit inertia.
        StepPhysics();
        ASSERT_TRUE(contacts.empty());
        const float dt = engine->fixedDeltaTime;
        EXPECT_TRUE(Bits(b.Body()->angularVelocity(), Vector3(tc * dt, td * dt, te * dt)));
        EXPECT_TRUE(Bits(b.Velocity(), Vector3(va, vb, 9.0f * float(c.direction))));
        DestroyBall();
    }
}

// ---- the colour -----------------------------------------------------------------------------

class BallColorTest : public StageFixture {
protected:
    static constexpr double kFrame = 0.01;
    static Material& MaterialOf(BallCtrl& b) { return b.object().GetComponentInChildren<MeshRenderer>(true)->material; }
    static Color Fresnel(BallCtrl& b) { return MaterialOf(b).GetColor(BallCtrl::FRESNEL_COLOR); }
    static TrailRenderer& Trail(BallCtrl& b) { return *b.object().GetComponent<TrailRenderer>(); }
};

// Every 0.05 s of game time the colour moves by (forwardSpeed - 4) * 0.001 of the way to red, at
// the speed the ball has then; the trail follows it. Frozen game time holds it.
TEST_F(BallColorTest, StepsTowardsRedEveryFiftiethOfASecondAtTheCurrentSpeed) {
    BallCtrl& b = SpawnBall();
    b.forwardSpeed = 14.0f;
    std::vector<double> stepTimes;
    Color last = Fresnel(b);
    auto watch = [&](double seconds) {
        const double end = clock.Now() + seconds - 1e-9;
        while (clock.Now() < end) {
            const float speed = b.forwardSpeed;
            Step(kFrame);
            const Color now = Fresnel(b);
            if (Color::ExactlyEquals(now, last)) continue;
            stepTimes.push_back(engine->timeAsDouble());
            const Color expected = Color::Lerp(last, Color::red(), (speed - 4.0f) * 0.001f);
            EXPECT_TRUE(Color::ExactlyEquals(now, expected)) << "at " << engine->timeAsDouble();
            EXPECT_TRUE(Color::ExactlyEquals(Trail(b).startColor, now));
            EXPECT_TRUE(Color::ExactlyEquals(Trail(b).endColor, now));
            last = now;
        }
    };
    watch(0.5);
    // Each step starts from the material's colour as it is then, whoever set it.
    last = Color(0.2f, 0.9f, 0.1f, 1.0f);
    MaterialOf(b).SetColor(BallCtrl::FRESNEL_COLOR, last);
    b.forwardSpeed = 24.0f;
    watch(0.5);
    // A wait ends in the first frame at or past its time, so a step may come up to a frame late.
    ASSERT_GE(stepTimes.size(), 15u);
    for (size_t i = 1; i < stepTimes.size(); ++i) {
        const double interval = stepTimes[i] - stepTimes[i - 1];
        EXPECT_GE(interval, 0.05 - 1e-9) << "step " << i;
        EXPECT_LE(interval, 0.05 + kFrame + 1e-9) << "step " << i;
    }

    const size_t steps = stepTimes.size();
    engine->SetTimeScale(0);
    const Color frozen = Fresnel(b);
    RunFor(1.0, kFrame);
    EXPECT_TRUE(Color::ExactlyEquals(Fresnel(b), frozen));
    EXPECT_EQ(stepTimes.size(), steps);
}

TEST_F(BallColorTest, AtFourOrSlowerTheColourStays) {
    for (const float speed : {4.0f, 2.0f, 0.0f}) {
        SCOPED_TRACE(speed);
        BallTuning tuning;
        tuning.forwardSpeed = speed;
        BallCtrl& b = SpawnBall(tuning);
        const Color start = Fresnel(b);
        RunFor(1.0, kFrame);
        EXPECT_TRUE(Color::ExactlyEquals(Fresnel(b), start));
        DestroyBall();
    }
}

// Once red the sequence is over: a colour given to the material later stays as it is.
TEST_F(BallColorTest, ARedBallEndsItsColourSteps) {
    const struct {
        const char* name;
        Color start;
        float speed;
        bool steppedOnce;  // one step at creation turned it red
    } cases[] = {
        {"red from the start: no step at all", Color::red(), 9.0f, false},
        {"red after one step at factor 1", Color(0.3f, 0.85f, 1.0f, 1.0f), 1004.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BallTuning tuning;
        tuning.fresnelColor = c.start;
        tuning.forwardSpeed = c.speed;
        BallCtrl& b = SpawnBall(tuning);
        EXPECT_TRUE(Color::ExactlyEquals(Fresnel(b), Color::red()));
        const Color trailBefore = c.steppedOnce ? Color::red() : TrailRenderer().startColor;
        EXPECT_TRUE(Color::ExactlyEquals(Trail(b).startColor, trailBefore));

        const Color sentinel = Color::green();
        Trail(b).startColor = sentinel;
        MaterialOf(b).SetColor(BallCtrl::FRESNEL_COLOR, Color::blue());
        RunFor(0.5, kFrame);
        EXPECT_TRUE(Color::ExactlyEquals(Fresnel(b), Color::blue()));
        EXPECT_TRUE(Color::ExactlyEquals(Trail(b).startColor, sentinel));
        DestroyBall();
    }
}

}  // namespace
}  // namespace swerve::test
