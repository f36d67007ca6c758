// Where the ball will be after a network delay: the straight prediction with its bounce points,
// and the curve simulation with its wall rule. The stage of StageFixture: side walls at |x|, |y| =
// 2, rackets' faces at z = ±4.95, the zones' faces at z = ±6.5; the ball's radius is 0.15, so its
// centre meets a side wall at 1.85, a racket at ±4.8 and a zone at ±6.35.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/StageFixture.h"

namespace swerve::test {
namespace {

class BallPredictionTest : public StageFixture {
protected:
    static testing::AssertionResult Near(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
        if ((a - b).Magnitude() <= tolerance) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", " << b.y << ", " << b.z << ")";
    }
    // The sideways position after n physics steps of a push c per step from p, v, by hand:
    // v_i = v + i c, p_n = p + dt (n v + c n (n + 1) / 2).
    Vector3 CurvedBy(Vector3 p, Vector3 v, Vector2 c, int n) const {
        const float dt = engine->fixedDeltaTime;
        const float k = float(n) * float(n + 1) * 0.5f;
        return Vector3(p.x + dt * (float(n) * v.x + c.x * k), p.y + dt * (float(n) * v.y + c.y * k), 0);
    }
};

TEST_F(BallPredictionTest, TheStraightPredictionFollowsTheBouncePoints) {
    const float s = 1.0f / std::sqrt(2.0f);
    const Vector3 firstWall(1.85f, 0, 0.35f);    // from (1.5, 0, 0) along (1, 0, 1)
    const Vector3 secondWall(-1.85f, 0, 4.05f);  // mirrored across to the left wall
    const float toFirst = 0.35f * std::sqrt(2.0f);
    const struct {
        const char* name;
        Vector3 pos;
        Vector3 velocity;
        int64_t ms;
        Vector3 expected;
    } cases[] = {
        {"zero delay: the present position", Vector3(0.3f, 0.2f, 0), Vector3(4, 1, 9), 0, Vector3(0.3f, 0.2f, 0)},
        {"no wall: short of the racket ahead", Vector3(0, 0, 0), Vector3(0, 0, 10), 100, Vector3(0, 0, 1)},
        {"one wall: on the reflected line", Vector3(1.5f, 0, 0), Vector3(5, 0, 5), 200,
         firstWall + Vector3(-s, 0, s) * (std::sqrt(50.0f) * 0.2f - toFirst)},
        {"two walls: a travel past the second stops there", Vector3(1.5f, 0, 0), Vector3(5, 0, 5), 1000, secondWall},
        {"a racket is a bounce", Vector3(0, 0, 3), Vector3(0, 0, 10), 300, Vector3(0, 0, 3.6f)},
        {"past the racket: the zone's face", Vector3(1.5f, 1.5f, 3), Vector3(0, 0, 10), 500, Vector3(1.5f, 1.5f, 4.7f)},
    };
    BallCtrl& b = SpawnBall();
    b.Body()->SetVelocity(Vector3(0, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Near(b.GetFutureVec(c.pos, c.velocity, c.ms), c.expected));
    }
    const std::vector<Vector3> points = b.GetExtrapolateVector(Vector3(1.5f, 0, 0), Vector3(5, 0, 5), 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(Near(points[0], firstWall));
    EXPECT_TRUE(Near(points[1], secondWall));
    EXPECT_EQ(b.GetExtrapolateVector(Vector3(1.5f, 0, 0), Vector3(5, 0, 5), 1).size(), 1u);
    EXPECT_TRUE(Near(b.object().position(), Vector3(0, 0, 0))) << "predicting moves nothing";
}

TEST_F(BallPredictionTest, TheCurveSimulationBendsStepByStepAndOnlyWallsInTheWallBandReflectIt) {
    // A wall-tagged box in the middle, where no casts are made, and an untagged one by the wall.
    AddBox("MiddleWall", "Wall", GameLayers::Wall, Vector3(0.5f, 0.3f, 1.5f), Vector3(0.2f, 0.2f, 0.2f));
    AddBox("Pillar", "Untagged", Layers::Default, Vector3(1.55f, -1.2f, 1.0f), Vector3(0.2f, 0.4f, 2.0f));
    BallCtrl& b = SpawnBall();
    b.SetPosition(Vector3(0, 0, -1));
    b.Body()->SetVelocity(Vector3(0, 0, 10));
    StepPhysics(0);
    const Vector2 push = b.GetCurveVelocity(Vector2(0.05f, 0.03f));
    const struct {
        const char* name;
        Vector3 pos;
        Vector3 velocity;
        int64_t ms;
        int steps;
    } cases[] = {
        {"zero delay: present x and y", Vector3(0.3f, 0.2f, 0), Vector3(1, 1, 9), 0, 0},
        {"inside the box: the middle wall is not seen", Vector3(0, 0, 0), Vector3(2.5f, 1.5f, 9), 240, 12},
        {"an untagged box by the wall does not reflect", Vector3(1.2f, -1.2f, 0), Vector3(1, 0, 9), 200, 10},
        {"19 ms is no whole step", Vector3(0, 0, 0), Vector3(2, 0, 9), 19, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ended = true;
        const Vector3 p = b.GetExtrapolateCurveVector(c.pos, c.velocity, Vector3(0.05f, 0.03f, 0), c.ms, ended);
        EXPECT_FALSE(ended);
        const Vector3 side = CurvedBy(c.pos, c.velocity, push, c.steps);
        EXPECT_NEAR(p.x, side.x, 1e-4f);
        EXPECT_NEAR(p.y, side.y, 1e-4f);
        // The distance along the stage comes from the ball's own body, not from the arguments.
        EXPECT_NEAR(p.z, -1.0f + 10.0f * float(c.ms) / 1000.0f, 1e-4f);
    }
}

// A curve ends on its second wall, in the simulation as on the stage: the walls the curve has met
// so far count, each predicted wall hit bounces as the contact rule bounces, and a ball that its
// curve presses into a wall slides along it without bouncing again. The stage is the judge: the
// first delay at which the prediction reports an ended curve is the step the real ball's curve
// ends, give or take the one step a contact takes to be reported.
TEST_F(BallPredictionTest, ThePredictedEndOfACurveIsTheStagesWithinAStep) {
    constexpr int kSteps = 25;  // 500 ms, the longest delay predicted
    const struct {
        const char* name;
        Vector3 pos, velocity, curve;
        bool afterFirstWall;  // predict from the moment the curve has met one wall
        bool ends;            // the real curve ends within kSteps
    } cases[] = {
        {"pressed into the right wall, it slides", Vector3(1.0f, 0, -2), Vector3(3, 0, 9), Vector3(0.1f, 0, 0), false,
         false},
        {"sliding from its first wall", Vector3(1.0f, 0, -2), Vector3(3, 0, 9), Vector3(0.1f, 0, 0), true, false},
        {"into a corner: the second wall ends it", Vector3(1.0f, 1.0f, -3), Vector3(3, 2, 8), Vector3(0.1f, 0.15f, 0),
         false, true},
        {"off one wall and bent into the next", Vector3(1.0f, 1.0f, -3), Vector3(6, 2, 8), Vector3(-0.1f, 0.15f, 0),
         false, true},
        {"from its first wall to the second", Vector3(1.0f, 1.6f, -3), Vector3(6, 2, 8), Vector3(0.1f, 0.15f, 0), true,
         true},
        {"bent away before the second wall", Vector3(1.0f, 1.0f, -3), Vector3(3, 2, 8), Vector3(-0.1f, 0.15f, 0), false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BallCtrl& b = SpawnBall();
        Launch(c.pos, c.velocity);
        b.TryCurve(c.curve, true);
        if (c.afterFirstWall) {
            ASSERT_TRUE(RunUntil([&] { return b.WallReflectCnt() == 1; }, 1.0, FixedStep()));
        }
        const int wallsBefore = b.WallReflectCnt();
        int predictedEnd = 0;  // the first step whose delay ends the curve; 0: none
        for (int step = 1; step <= kSteps && predictedEnd == 0; ++step) {
            bool ended = false;
            const Vector3 p =
                b.GetExtrapolateCurveVector(b.object().position(), b.Velocity(), c.curve, int64_t(step) * 20, ended);
            EXPECT_LE(std::fabs(p.x), 1.85f + 1e-3f) << "the simulated ball stays inside the walls";
            EXPECT_LE(std::fabs(p.y), 1.85f + 1e-3f);
            if (ended) predictedEnd = step;
        }
        EXPECT_EQ(b.WallReflectCnt(), wallsBefore) << "the ball's own count is untouched";
        int realEnd = 0;
        for (int step = 1; step <= kSteps && realEnd == 0; ++step) {
            StepPhysics(1);
            if (!b.IsCurve()) realEnd = step;
        }
        EXPECT_EQ(realEnd != 0, c.ends) << "the case is not the one its name says";
        EXPECT_EQ(predictedEnd != 0, realEnd != 0) << "predicted " << predictedEnd << ", real " << realEnd;
        if (predictedEnd != 0 && realEnd != 0) {
            EXPECT_LE(std::abs(predictedEnd - realEnd), 1);
        }
        DestroyBall();
    }
}

}  // namespace
}  // namespace swerve::test
