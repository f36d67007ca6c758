// The computer's racket: the chase and its square, the far boost, the slow-downs, curve tries and
// the order of its random draws.
#include "ai/RacketAI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "match/GameLayers.h"
#include "platform/math/Mathf.h"
#include "platform/math/Vector2.h"
#include "platform/physics/Collider.h"
#include "racket/RacketCtrl.h"
#include "support/EngineFixture.h"

namespace swerve::test {
namespace {

constexpr float kRacketZ = 7.0f;

// A computer racket at z = 7 (its RacketCtrl takes firstZ from there) and a ball that the test
// places by hand; no ball physics unless a test adds it.
class RacketAITest : public EngineFixture {
protected:
    RacketAITest() {
        racket = &engine->CreateObject("AIRacket");
        racket->localPosition = Vector3(0, 0, kRacketZ);
        racket->SetLayer(GameLayers::Racket);
        auto* ctrl = racket->AddComponent<RacketCtrl>();
        ai = racket->AddComponent<RacketAI>([ctrl](RacketAI& a) { a.racketCtrl = ctrl; });
        ball = &engine->CreateObject("Ball");
        ball->SetLayer(GameLayers::Ball);
        ballCollider = ball->AddComponent<SphereCollider>();
        ai->SetBallTr(ball->handle());
        // Steady values; each test changes what it looks at.
        Tune(2.0f, 2.0f);
        ai->SetMinCurveSpeed(4.0f);
        ai->SetMaxCurveSpeed(4.0f);
        ai->SetFarBoostSpeed(1.0f);
        ai->SetFarBoostTime(0.5f);
        ai->SetFarBoostDelay(1.0f);
        ai->SetFarBoostDetectDistance(100.0f);
        ai->SetSlowTime(1.0f);
        Step();  // a frame has passed, so the frame time is not 0
    }

    void Tune(float speed, float stupid) {
        ai->SetMinAISpeed(speed);
        ai->SetMaxAISpeed(speed);
        ai->SetMinStupidVecValue(stupid);
        ai->SetMaxStupidVecValue(stupid);
    }
    void PlaceBall(float x, float y) { ball->SetPosition(Vector3(x, y, 0)); }
    Vector3 RacketPos() const { return racket->position(); }
    // Starts a curve try: the AI must be running.
    void StartCurveTry() {
        const float pct = ai->TryCurvePercentage();
        ai->SetTryCurvePercentage(100);
        ai->OnTriggerEnter(*ballCollider);
        ai->SetTryCurvePercentage(pct);
        ASSERT_TRUE(ai->IsTryCurve());
    }

    Object* racket = nullptr;
    Object* ball = nullptr;
    SphereCollider* ballCollider = nullptr;
    RacketAI* ai = nullptr;
};

TEST_F(RacketAITest, RacketNeverLeavesTheSquareOrItsPlane) {
    const struct {
        float x, y;
        bool curveTry;
    } cases[] = {
        {5, 5, false},
        {-5, 3, false},
        {0.5f, -4, false},
        {3, 0, false},
        // A curve try shifts the target by about one unit beyond a ball near the edge.
        {0.95f, 0.95f, true},
        {-0.95f, -0.2f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.curveTry ? " curve try" : ""));
        racket->SetPosition(Vector3(0, 0, kRacketZ));
        Tune(6.0f, 0.9f);  // fast, with a wide aim offset
        PlaceBall(c.x, c.y);
        ai->RunAI();
        if (c.curveTry) StartCurveTry();
        float reachedX = 0, reachedY = 0;
        for (int frame = 0; frame < 180; ++frame) {
            Step();
            const Vector3 p = RacketPos();
            ASSERT_LE(std::fabs(p.x), 1.0f);
            ASSERT_LE(std::fabs(p.y), 1.0f);
            ASSERT_EQ(p.z, kRacketZ);
            reachedX = std::max(reachedX, std::fabs(p.x));
            reachedY = std::max(reachedY, std::fabs(p.y));
        }
        // The bound is reached, not merely respected.
        EXPECT_EQ(std::max(reachedX, reachedY), 1.0f);
        ai->StopAI();
        ai->OnTriggerExit(*ballCollider);
    }
}

TEST_F(RacketAITest, ChasesAtTheSpeedAndStopsOnTheTarget) {
    Tune(1.2f, 0.0f);  // no aim offset
    PlaceBall(0.5f, -0.3f);
    ai->RunAI();
    Vector3 before = RacketPos();
    for (int frame = 0; frame < 90; ++frame) {
        Step();
        const Vector3 p = RacketPos();
        const float moved = Vector2::Distance(Vector2(p.x, p.y), Vector2(before.x, before.y));
        const float left = Vector2::Distance(Vector2(before.x, before.y), Vector2(0.5f, -0.3f));
        EXPECT_NEAR(moved, std::min(1.2f * engine->deltaTime(), left), 1e-6f) << "frame " << frame;
        before = p;
    }
    EXPECT_EQ(RacketPos(), Vector3(0.5f, -0.3f, kRacketZ));
}

// Ball 0.9 away, detect distance 0.5: boosted for farBoostTime, then normal for farBoostDelay, then
// boosted again while the ball is still far; once it is near, no more boosts.
TEST_F(RacketAITest, FarBoostLastsItsTimeThenPausesForItsDelay) {
    Tune(0.12f, 0.0f);
    ai->SetFarBoostSpeed(3.0f);
    ai->SetFarBoostTime(0.5f);
    ai->SetFarBoostDelay(1.0f);
    ai->SetFarBoostDetectDistance(0.5f);
    PlaceBall(0.9f, 0.0f);
    const double start = clock.Now();
    ai->RunAI();
    ASSERT_EQ(ai->NowFarBoostSpeed(), 3.0f);
    float x = RacketPos().x;
    // Windows of real time since RunAI and the factor within them.
    // Racket after each: 0.18 at 0.5 s, 0.30 at 1.5 s (0.6 away: boost), 0.48 at 2 s, 0.60 at
    // 3 s (0.3 away: none).
    // Each wait may end up to a frame late, and the lateness adds up along the chain of waits.
    constexpr double kSlack = 0.06;
    const struct {
        double from, to;
        float factor;
    } windows[] = {{0.0, 0.5, 3.0f}, {0.5, 1.5, 1.0f}, {1.5, 2.0, 3.0f}, {2.0, 5.0, 1.0f}};
    while (clock.Now() - start < 5.0) {
        Step();
        const double t = clock.Now() - start;
        const float step = RacketPos().x - x;
        x = RacketPos().x;
        for (const auto& w : windows) {
            if (t > w.from + kSlack && t < w.to - kSlack) {
                EXPECT_NEAR(step, 0.12f * w.factor * engine->deltaTime(), 1e-6f) << "t " << t;
                EXPECT_EQ(ai->NowFarBoostSpeed(), w.factor) << "t " << t;
            }
        }
    }
}

TEST_F(RacketAITest, CurveTryMovesAtTheCurveSpeedAndIgnoresTheFarBoost) {
    Tune(0.5f, 0.0f);
    ai->SetMinCurveSpeed(0.6f);
    ai->SetMaxCurveSpeed(0.6f);
    ai->SetFarBoostSpeed(3.0f);
    ai->SetFarBoostDetectDistance(-1.0f);  // always far: boosted
    PlaceBall(0.0f, 0.0f);
    ai->RunAI();
    StartCurveTry();
    for (int frame = 0; frame < 20; ++frame) {
        const Vector3 before = RacketPos();
        Step();
        ASSERT_EQ(ai->NowFarBoostSpeed(), 3.0f);
        const Vector3 p = RacketPos();
        // The shifted target is at least 0.8 away on each axis: never reached within a frame.
        EXPECT_NEAR(Vector2::Distance(Vector2(p.x, p.y), Vector2(before.x, before.y)), 0.6f * engine->deltaTime(),
                    1e-6f);
    }
}

TEST_F(RacketAITest, SlowHalvesAtOnceAndLaterDoublesWhateverTheSpeedIsThen) {
    const struct {
        const char* name;
        float setMidway;  // 0: leave the speed alone
        float expectedAfter;
    } cases[] = {{"untouched", 0.0f, 2.0f}, {"redrawn in between", 5.0f, 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ai->SetSpeed(2.0f);
        Random twin = engine->random();
        const double wait = twin.Range(0.0f, 1.0f);
        const double start = clock.Now();
        ai->OnHitBallByMyRacket();
        EXPECT_EQ(ai->Speed(), 1.0f);
        if (c.setMidway > 0) ai->SetSpeed(c.setMidway);
        ASSERT_TRUE(RunUntil([&] { return clock.Now() - start >= wait - 0.02; }));
        EXPECT_EQ(ai->Speed(), c.setMidway > 0 ? c.setMidway : 1.0f);
        RunFor(0.04);
        EXPECT_EQ(ai->Speed(), c.expectedAfter);
    }
}

TEST_F(RacketAITest, OverlappingSlowsEachHalveAndDoubleAndOutliveStopAI) {
    ai->RunAI();  // min = max = 2
    ai->OnHitBallByMyRacket();
    ai->OnHitBallByMyRacket();
    EXPECT_EQ(ai->Speed(), 0.5f);
    ai->StopAI();
    RunFor(1.05);
    EXPECT_EQ(ai->Speed(), 2.0f);
}

TEST_F(RacketAITest, AtFrameTimeZeroTheChaseEndsAtOnceForThatServe) {
    for (const float timeScale : {0.0f, 1.0f}) {
        SCOPED_TRACE(timeScale);
        racket->SetPosition(Vector3(0, 0, kRacketZ));
        PlaceBall(0.5f, 0.5f);
        engine->SetTimeScale(timeScale);
        Step();
        ai->RunAI();
        engine->SetTimeScale(1.0f);
        RunFor(0.5);
        EXPECT_TRUE(ai->IsRunAI());
        if (timeScale == 0.0f) {
            EXPECT_EQ(RacketPos(), Vector3(0, 0, kRacketZ));
            EXPECT_NE(ai->StupidVec(), Vector3(0, 0, 0)) << "the other sequences still run";
        } else {
            EXPECT_NE(RacketPos(), Vector3(0, 0, kRacketZ));
        }
        ai->StopAI();
    }
}

TEST_F(RacketAITest, SequencesEndWithTheBallAndStopAIEndsThemAtOnce) {
    const size_t idle = engine->RunningSequenceCount();
    ai->SetFarBoostSpeed(2.0f);
    ai->SetFarBoostDetectDistance(0.1f);
    PlaceBall(0.9f, 0.9f);

    ai->RunAI();
    EXPECT_EQ(engine->RunningSequenceCount(), idle + 4);
    ai->StopAI();
    EXPECT_FALSE(ai->IsRunAI());
    EXPECT_EQ(engine->RunningSequenceCount(), idle);
    EXPECT_EQ(ai->NowFarBoostSpeed(), 2.0f) << "a boost cut short keeps its factor into the next round";

    ai->RunAI();
    RunFor(0.2);
    engine->Destroy(*ball);
    Step();
    const Vector3 p = RacketPos();
    RunFor(2.0);  // the far boost's longest wait is 0.5 + 1 s
    EXPECT_EQ(engine->RunningSequenceCount(), idle);
    EXPECT_EQ(RacketPos(), p);
    EXPECT_TRUE(ai->IsRunAI()) << "only StopAI clears the flag";
}

TEST_F(RacketAITest, CurveTryChanceIsTheFloorOfThePercentagePlusOneIn101) {
    ai->RunAI();
    const struct {
        float percentage;
        int lastTrying;  // n = 0..100 starts a try when n <= this
    } cases[] = {{0, 0}, {50, 50}, {50.5f, 50}, {99.9f, 99}, {100, 100}, {150, 100}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percentage);
        ai->SetTryCurvePercentage(c.percentage);
        int tries = 0;
        for (int entry = 0; entry < 10100; ++entry) {
            Random twin = engine->random();
            const int n = twin.Range(0, 101);
            ai->OnTriggerEnter(*ballCollider);
            ASSERT_EQ(ai->IsTryCurve(), n <= c.lastTrying) << "n " << n;
            tries += ai->IsTryCurve() ? 1 : 0;
            ai->OnTriggerExit(*ballCollider);
        }
        if (c.percentage == 0) {
            EXPECT_NEAR(tries, 100, 35) << "about 1 in 101";
        }
    }
}

TEST_F(RacketAITest, CurveTryStartsAndEndsOnlyWithTheBallWhileRunning) {
    Object& other = engine->CreateObject("NotBall");
    other.SetLayer(GameLayers::Wall);
    auto* otherCollider = other.AddComponent<SphereCollider>();
    ai->SetTryCurvePercentage(100);
    const uint64_t draws = engine->random().DrawCount();

    ai->OnTriggerEnter(*ballCollider);  // not running yet
    EXPECT_FALSE(ai->IsTryCurve());
    EXPECT_EQ(engine->random().DrawCount(), draws);

    ai->RunAI();
    const uint64_t running = engine->random().DrawCount();
    ai->OnTriggerEnter(*otherCollider);
    EXPECT_FALSE(ai->IsTryCurve());
    EXPECT_EQ(engine->random().DrawCount(), running);
    ai->OnTriggerEnter(*ballCollider);
    EXPECT_TRUE(ai->IsTryCurve());

    ai->SetTryCurvePercentage(-1);
    ai->OnTriggerEnter(*ballCollider);
    EXPECT_TRUE(ai->IsTryCurve()) << "a failed roll keeps the try going";
    ai->OnTriggerExit(*otherCollider);
    EXPECT_TRUE(ai->IsTryCurve());
    ai->OnCollisionEnter(Collision{otherCollider, &other, {}, {}, {}});
    EXPECT_TRUE(ai->IsTryCurve());

    ai->StopAI();
    EXPECT_TRUE(ai->IsTryCurve()) << "StopAI leaves it";
    ai->OnTriggerExit(*ballCollider);
    ai->OnCollisionEnter(Collision{ballCollider, ball, {}, {}, {}});
    EXPECT_TRUE(ai->IsTryCurve()) << "a stopped AI ignores the ball";

    ai->RunAI();
    ai->OnCollisionEnter(Collision{ballCollider, ball, {}, {}, {}});
    EXPECT_FALSE(ai->IsTryCurve()) << "touching the racket ends it";
    ai->SetTryCurvePercentage(100);
    ai->OnTriggerEnter(*ballCollider);
    ai->OnTriggerExit(*ballCollider);
    EXPECT_FALSE(ai->IsTryCurve()) << "leaving the volume ends it";
}

// The layout the match's template uses: the trigger volume on the racket's own object, in front
// of its face, so that the physics step reports the ball's entry and contact to RacketAI.
TEST_F(RacketAITest, PhysicsReportsEntryAndContactThroughTheRacketsColliders) {
    Tune(0.0f, 0.0f);
    ballCollider->SetEnabled(false);  // the fixture's hand-placed ball stays out of the way
    // Shapes are fixed when a collider is created, so they are set before.
    racket->AddComponent<BoxCollider>([](BoxCollider& face) { face.size = Vector3(1.1f, 1.1f, 0.1f); });
    ai->tryCurveCollider = racket->AddComponent<BoxCollider>([](BoxCollider& volume) {
        volume.isTrigger = true;
        volume.center = Vector3(0, 0, -1.3f);
        volume.size = Vector3(4, 4, 2.5f);
    });
    ai->SetMinCurveSpeed(0);  // the racket holds still, so the ball meets its face
    ai->SetMaxCurveSpeed(0);
    ai->SetTryCurvePercentage(100);
    // Made from a template, as the match makes its ball, so the body takes the sphere's radius.
    Object& templ = engine->CreateTemplate("FlyingBall");
    templ.SetLayer(GameLayers::Ball);
    templ.AddComponent<SphereCollider>()->radius = 0.15f;
    templ.AddComponent<Rigidbody>();
    Object& flying = engine->Instantiate(templ);
    flying.GetComponent<Rigidbody>()->SetVelocity(Vector3(0, 0, 10));
    ai->SetBallTr(flying.handle());
    ai->RunAI();

    ASSERT_TRUE(RunUntil([&] { return ai->IsTryCurve(); }, 2.0));
    EXPECT_GT(flying.position().z, kRacketZ - 2.6f - 0.15f - 0.2f);
    ASSERT_TRUE(RunUntil([&] { return !ai->IsTryCurve(); }, 2.0));
    EXPECT_NEAR(flying.position().z, kRacketZ - 0.05f - 0.15f, 0.01f);
}

TEST_F(RacketAITest, AimOffsetTargetIsMinusSOrFromMinus04sToSOnEachAxis) {
    const float s = 0.8f;
    Tune(1.0f, s);
    bool sawMinus[2] = {false, false}, sawOther[2] = {false, false};
    for (int draw = 0; draw < 2000; ++draw) {
        ai->SetRandPosit();
        const Vector3 v = ai->RandPosit();
        EXPECT_EQ(v.z, 0.0f);
        const float axes[2] = {v.x, v.y};
        for (int i = 0; i < 2; ++i) {
            if (axes[i] == -s) {
                sawMinus[i] = true;
            } else {
                sawOther[i] = true;
                EXPECT_GE(axes[i], -0.4f * s - 1e-6f);
                EXPECT_LE(axes[i], s);
            }
        }
    }
    EXPECT_TRUE(sawMinus[0] && sawMinus[1] && sawOther[0] && sawOther[1]);
}

TEST_F(RacketAITest, CurveTryShiftIsMinusOneOrFrom08To1OnEachAxis) {
    bool sawMinus[2] = {false, false}, sawOther[2] = {false, false};
    for (int draw = 0; draw < 2000; ++draw) {
        const Vector3 v = ai->GetHighRandPosit();
        EXPECT_EQ(v.z, 0.0f);
        const float axes[2] = {v.x, v.y};
        for (int i = 0; i < 2; ++i) {
            if (axes[i] == -1.0f) {
                sawMinus[i] = true;
            } else {
                sawOther[i] = true;
                EXPECT_GE(axes[i], 0.8f - 1e-6f);
                EXPECT_LE(axes[i], 1.0f);
            }
        }
    }
    EXPECT_TRUE(sawMinus[0] && sawMinus[1] && sawOther[0] && sawOther[1]);
}

// The draws come in a fixed order from the shared generator: a twin generator replays them.
TEST_F(RacketAITest, RandomDrawsComeInTheirOrder) {
    ai->SetMinAISpeed(1);
    ai->SetMaxAISpeed(2);
    ai->SetMinCurveSpeed(10);
    ai->SetMaxCurveSpeed(20);
    ai->SetMinStupidVecValue(0.2f);
    ai->SetMaxStupidVecValue(0.9f);
    auto offset = [](Random& r, float lo, float sLo, float sHi, bool scaled) {
        const float r1 = r.Range(lo, 1.0f);
        const int k1 = r.Range(0, 2);
        const float r2 = r.Range(lo, 1.0f);
        const int k2 = r.Range(0, 2);
        const float s = scaled ? r.Range(sLo, sHi) : 1.0f;
        return Vector3((2.0f * r1 * float(k1) - 1.0f) * s, (2.0f * r2 * float(k2) - 1.0f) * s, 0.0f);
    };

    {
        SCOPED_TRACE("SetRandPosit: r1, k1, r2, k2, s");
        Random twin = engine->random();
        ai->SetRandPosit();
        EXPECT_TRUE(Vector3::ExactlyEquals(ai->RandPosit(), offset(twin, 0.3f, 0.2f, 0.9f, true)));
    }
    {
        SCOPED_TRACE("GetHighRandPosit: r1, k1, r2, k2");
        Random twin = engine->random();
        EXPECT_TRUE(Vector3::ExactlyEquals(ai->GetHighRandPosit(), offset(twin, 0.9f, 0, 0, false)));
    }
    {
        SCOPED_TRACE("SetAIRandSpeed: speed, then curve speed");
        Random twin = engine->random();
        ai->SetAIRandSpeed();
        EXPECT_EQ(ai->Speed(), twin.Range(1.0f, 2.0f));
        EXPECT_EQ(ai->CurveSpeed(), twin.Range(10.0f, 20.0f));
    }
    for (const bool curveTry : {false, true}) {
        SCOPED_TRACE(curveTry ? "RunAI during a curve try" : "RunAI");
        PlaceBall(0.9f, 0.9f);
        if (curveTry) {
            ai->RunAI();
            StartCurveTry();
            ai->StopAI();
        }
        racket->SetPosition(Vector3(0, 0, kRacketZ));
        Random twin = engine->random();
        const uint64_t draws = engine->random().DrawCount();
        twin.Range(1.0f, 2.0f);  // RunAI's own speed ...
        const float firstCurveSpeed = twin.Range(10.0f, 20.0f);
        // ... the chase's first step (a curve try shifts its target) ...
        const Vector3 shift = curveTry ? offset(twin, 0.9f, 0, 0, false) : Vector3();
        // ... then the first round of the speed sequence, and its wait.
        const Vector3 target = offset(twin, 0.3f, 0.2f, 0.9f, true);
        const float speed = twin.Range(1.0f, 2.0f);
        const float curveSpeed = twin.Range(10.0f, 20.0f);
        twin.Range(0.1f, 0.3f);

        ai->RunAI();

        EXPECT_EQ(engine->random().DrawCount() - draws, curveTry ? 14u : 10u);
        EXPECT_EQ(engine->random().GetState(), twin.GetState());
        EXPECT_TRUE(Vector3::ExactlyEquals(ai->RandPosit(), target));
        EXPECT_EQ(ai->Speed(), speed);
        EXPECT_EQ(ai->CurveSpeed(), curveSpeed);
        if (curveTry) {
            // The first step went towards the shifted ball, at the curve speed RunAI drew first.
            const Vector2 expected = Vector2::MoveTowards(Vector2(0, 0), Vector2(0.9f + shift.x, 0.9f + shift.y),
                                                          firstCurveSpeed * engine->deltaTime());
            EXPECT_EQ(RacketPos(),
                      Vector3(Mathf::Clamp(expected.x, -1.0f, 1.0f), Mathf::Clamp(expected.y, -1.0f, 1.0f), kRacketZ));
        }
        ai->StopAI();
    }
}

}  // namespace
}  // namespace swerve::test
