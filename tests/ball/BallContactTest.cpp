// The ball's answers to rackets, walls, the single wall and the scoring zones, each contact
// compared with the reflection computed by hand from what the ball arrived with.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/StageFixture.h"

namespace swerve::test {
namespace {

using Strings = std::vector<std::string>;

// ---- rackets --------------------------------------------------------------------------------

class BallRacketTest : public StageFixture {
protected:
    // 0.7 R + racketReflectPower h, with h the hit position normalised with y weighted by 0.75.
    static Vector3 RacketReflection(const ContactRecord& r, float racketReflectPower) {
        const Vector3 h = Vector3(r.point.x, 0.75f * r.point.y, 0).Normalized();
        return Reflected(r) * 0.7f + h * racketReflectPower;
    }
};

TEST_F(BallRacketTest, ReflectsByTheHitPositionAndSendsTheBallTheRacketsWay) {
    const struct {
        const char* name;
        bool mine;
        Vector3 racketAt;  // where the racket stands (the hit position is a world position)
        Vector2 offset;    // where on the face the ball meets it
        Vector3 velocity;  // z is turned towards the racket
    } cases[] = {
        {"centre of the own racket: no position term", true, Vector3(0, 0, 0), Vector2(0, 0), Vector3(0, 0, 9)},
        {"upper right of the own racket", true, Vector3(0, 0, 0), Vector2(0.3f, 0.4f), Vector3(0, 0, 9)},
        {"oblique onto the own racket's lower left", true, Vector3(0, 0, 0), Vector2(-0.4f, -0.2f),
         Vector3(1.5f, -0.8f, 9)},
        {"opponent's racket, only y off centre", false, Vector3(0, 0, 0), Vector2(0, 0.45f), Vector3(0, 0, 9)},
        {"opponent's racket moved aside: its centre is off the axis", false, Vector3(1.2f, -0.6f, 0), Vector2(0, 0),
         Vector3(-0.5f, 0.25f, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        contacts.clear();
        audio.plays.clear();
        RacketCtrl& racket = c.mine ? *myRacket : *enemyRacket;
        racket.object().SetPosition(Vector3(c.racketAt.x, c.racketAt.y, racket.FirstZ()));
        const int towards = racket.FirstZ() > 0 ? 1 : -1;
        BallCtrl& b = SpawnBall(BallTuning(), Vector3(0, 0, 0), towards);
        StepPhysics(4);  // a racket that was moved stands still again for its curve measurement
        const int scoreBefore = game->Score();
        const int racketEffects = ShownEffects(CFXType::Racket);
        LaunchAt(racket, c.offset, Vector3(c.velocity.x, c.velocity.y, c.velocity.z * float(towards)));
        StepPhysics();

        ASSERT_EQ(contacts.size(), 1u);
        const ContactRecord& r = contacts[0];
        EXPECT_EQ(r.layer, GameLayers::Racket);
        EXPECT_LT(r.racketCurveAmount.Magnitude(), 1e-5f) << "a standing racket must not curve the ball";
        EXPECT_NEAR(r.point.x, c.racketAt.x + c.offset.x + c.velocity.x * (kGap / c.velocity.z), 1e-4f);
        const Vector3 expected = RacketReflection(r, b.racketReflectPower);
        const float speed = 9.5f;  // 9 + improveAmount_Normal
        EXPECT_EQ(b.forwardSpeed, speed);
        EXPECT_EQ(b.Direction(), racket.DirectIdx());
        EXPECT_EQ(b.Direction(), -towards);
        EXPECT_TRUE(Bits(r.outgoing, Vector3(expected.x, expected.y, speed * float(racket.DirectIdx()))));
        EXPECT_EQ(b.HitRacket(), &racket);
        EXPECT_EQ(game->Score() - scoreBefore, c.mine ? 10 : 0);
        EXPECT_EQ(ShownEffects(CFXType::Racket), racketEffects + 1);
        EXPECT_TRUE(EffectShownAt(CFXType::Racket, r.point));
        EXPECT_EQ(BallSounds(), Strings{"hit_racket"});
        DestroyBall();
        racket.object().SetPosition(Vector3(0, 0, racket.FirstZ()));
    }
}

// Every racket hit adds improveAmount_Normal to the speed and a tenth of it to the wall power
// while the speed is below 25, before the hit sets the velocity. A hit without a curve is also a
// plain return, decided after the velocity is set: it slows a ball that is then strictly between
// 20 and 25, which shows from the ball's next reflection on.
TEST_F(BallRacketTest, RaisesTheSpeedBelowTwentyFiveAndAPlainReturnSlowsAFastBall) {
    const struct {
        float speed;
        float leavesAt;  // z speed of the outgoing velocity
        float expectedSpeed;
        float expectedWallPower;
    } cases[] = {
        {9.0f, 9.5f, 9.5f, 3.05f},
        {24.9f, 25.4f, 25.4f, 3.05f},  // still below 25: the full amount, ending above 25 and not slowed
        {25.0f, 25.0f, 25.0f, 3.0f},   // at 25 nothing is added
        {30.0f, 30.0f, 30.0f, 3.0f},
        {19.8f, 20.3f, 19.3f, 2.95f},  // 20.3 after the hit, then slowed by decreaseAmount
        {22.0f, 22.5f, 21.5f, 2.95f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        contacts.clear();
        BallCtrl& b = SpawnBall(BallTuning(), Vector3(0, 0, 0), 1);
        b.forwardSpeed = c.speed;
        LaunchAt(*enemyRacket, Vector2(0.2f, -0.1f), Vector3(0, 0, c.speed));
        StepPhysics();
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_FLOAT_EQ(contacts[0].outgoing.z, -c.leavesAt);
        EXPECT_FLOAT_EQ(b.forwardSpeed, c.expectedSpeed);
        EXPECT_FLOAT_EQ(b.wallReflectPower, c.expectedWallPower);
        DestroyBall();
    }
}

// ---- the racket-hit guard -------------------------------------------------------------------

class BallGuardTest : public StageFixture {
protected:
    // Fires the ball at a racket and returns its contact.
    const ContactRecord& HitRacket(RacketCtrl& racket) {
        const size_t before = contacts.size();
        const float towards = racket.FirstZ() > 0 ? 1.0f : -1.0f;
        LaunchAt(racket, Vector2(0.1f, 0.1f), Vector3(0, 0, 9 * towards));
        StepPhysics();
        EXPECT_EQ(contacts.size(), before + 1);
        return contacts.back();
    }
    // Takes the ball away from the rackets, so that it waits without touching anything.
    void Park() { Launch(Vector3(0, 0, 0), Vector3(0, 0, 0)); }
};

TEST_F(BallGuardTest, ASecondRacketContactWithinATenthOfASecondIsIgnoredEntirely) {
    BallCtrl& b = SpawnBall();
    const ContactRecord first = HitRacket(*myRacket);
    EXPECT_FALSE(first.before.isRacketHit);
    EXPECT_TRUE(first.after.isRacketHit);
    Park();
    StepPhysics(2);  // the next two contacts come 0.06 s and 0.08 s after the first

    const BallState before = BallState::Of(b);
    const int racketEffects = ShownEffects(CFXType::Racket);
    const size_t sounds = BallSounds().size();
    for (RacketCtrl* racket : {myRacket, enemyRacket}) {
        SCOPED_TRACE(racket->object().name());
        const ContactRecord& ignored = HitRacket(*racket);
        EXPECT_LT(ignored.time - first.time, 0.1 - 1e-6);
        EXPECT_TRUE(Bits(ignored.outgoing, ignored.arrival)) << "no reflection";
        EXPECT_EQ(b.forwardSpeed, before.forwardSpeed);
        EXPECT_EQ(b.wallReflectPower, before.wallReflectPower);
        EXPECT_EQ(b.Direction(), before.direction);
        EXPECT_EQ(b.HitRacket(), myRacket);
        EXPECT_EQ(game->Score(), before.score);
        EXPECT_EQ(ShownEffects(CFXType::Racket), racketEffects);
        EXPECT_EQ(BallSounds().size(), sounds);
        Park();
    }

    StepPhysics(2);  // past 0.1 s after the first contact
    EXPECT_FALSE(b.IsRacketHit());
    const ContactRecord& accepted = HitRacket(*enemyRacket);
    EXPECT_GE(accepted.time - first.time, 0.1);
    EXPECT_EQ(b.Direction(), enemyRacket->DirectIdx());
    EXPECT_FALSE(Vector3::ExactlyEquals(accepted.outgoing, accepted.arrival)) << "reflected";
    EXPECT_EQ(b.forwardSpeed, before.forwardSpeed + 0.5f);
}

TEST_F(BallGuardTest, TheGuardWaitsForGameTimeAndStandsStillWhileItIsFrozen) {
    BallCtrl& b = SpawnBall();
    HitRacket(*myRacket);
    Park();
    engine->SetTimeScale(0);
    RunFor(2.0, FixedStep());
    EXPECT_TRUE(b.IsRacketHit()) << "two seconds of real time pass while the game is frozen";
    engine->SetTimeScale(1);
    StepPhysics(3);
    EXPECT_TRUE(b.IsRacketHit()) << "0.06 s of game time";
    StepPhysics(3);
    EXPECT_FALSE(b.IsRacketHit()) << "0.12 s of game time";
}

// ---- walls ----------------------------------------------------------------------------------

class BallWallTest : public StageFixture {
protected:
    // Fires the ball into the left wall from kGap away and returns the contact.
    const ContactRecord& HitLeftWall(Vector3 velocity) {
        const size_t before = contacts.size();
        Launch(Vector3(-kHalfWidth + kBallRadius + kGap, 0, 0), velocity);
        StepPhysics();
        EXPECT_EQ(contacts.size(), before + 1);
        return contacts.back();
    }
};

// The scaled reflection R × wallReflectPower is bounded by its whole 3D magnitude m: below 2.5 it
// is scaled by 3 − m, above 5 cut back to 5, in between (both ends included) it stays.
TEST_F(BallWallTest, BoundsTheScaledReflectionByItsMagnitude) {
    const struct {
        const char* name;
        float wallReflectPower;
        Vector3 velocity;
        std::optional<float> expectedX;  // of the outgoing velocity, for the head-on hits
    } cases[] = {
        {"magnitude 1 is doubled", 1.0f, Vector3(-5, 0, 0), 2.0f},
        {"magnitude 2.4 is scaled by 0.6", 2.4f, Vector3(-5, 0, 0), 2.4f * (3.0f - 2.4f)},
        {"exactly 2.5 is kept", 2.5f, Vector3(-5, 0, 0), 2.5f},
        {"3 is kept", 3.0f, Vector3(-5, 0, 0), 3.0f},
        {"exactly 5 is kept", 5.0f, Vector3(-5, 0, 0), 5.0f},
        {"magnitude 6 is cut to 5", 6.0f, Vector3(-5, 0, 0), 5.0f},
        {"z counts in the magnitude (2D it would be 1.2)", 2.0f, Vector3(-3, 0, 4), std::nullopt},
        {"oblique and fast, cut to 5 over all three axes", 8.0f, Vector3(-6, 2, 9), std::nullopt},
        {"oblique, just under 5: kept", 4.95f, Vector3(-6, 2, 9), std::nullopt},
        {"oblique, just over 2.5: kept", 2.55f, Vector3(-6, 2, 9), std::nullopt},
        {"oblique and slow, scaled up", 1.5f, Vector3(-4, -1.5f, 9), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        contacts.clear();
        audio.plays.clear();
        BallTuning tuning;
        tuning.wallReflectPower = c.wallReflectPower;
        BallCtrl& b = SpawnBall(tuning);
        const int wallEffects = ShownEffects(CFXType::Wall);
        const ContactRecord& r = HitLeftWall(c.velocity);
        EXPECT_EQ(r.layer, GameLayers::Wall);
        EXPECT_TRUE(Bits(r.normal, Vector3(1, 0, 0)));

        Vector3 R = Reflected(r) * c.wallReflectPower;
        const float m = R.Magnitude();
        if (m < 2.5f) {
            R = R * (3.0f - m);
        } else if (m > 5.0f) {
            R = R.Normalized() * 5.0f;
        }
        EXPECT_TRUE(Bits(r.outgoing, Vector3(R.x, R.y, 9.0f)));
        if (c.expectedX) {
            EXPECT_EQ(r.outgoing.x, *c.expectedX);
        }
        EXPECT_EQ(b.forwardSpeed, 9.0f);
        EXPECT_EQ(b.wallReflectPower, c.wallReflectPower);
        EXPECT_EQ(b.Direction(), 1);
        EXPECT_EQ(ShownEffects(CFXType::Wall), wallEffects + 1);
        EXPECT_TRUE(EffectShownAt(CFXType::Wall, r.point));
        EXPECT_EQ(BallSounds(), Strings{"hit_wall"});
        DestroyBall();
        RunFor(CFX::SHOW_SECONDS, FixedStep());  // the effect goes back to its pool
    }
}

TEST_F(BallWallTest, ObjectsOnOtherLayersAreIgnored) {
    AddBox("Prop", "Wall", Layers::Default, Vector3(0, 0, 2), Vector3(2, 2, 0.2f));
    BallCtrl& b = SpawnBall();
    Launch(Vector3(0, 0, 2 - 0.1f - kBallRadius - kGap), Vector3(0.5f, 0, 9));
    StepPhysics();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_TRUE(Bits(contacts[0].outgoing, contacts[0].arrival));
    EXPECT_EQ(b.forwardSpeed, 9.0f);
    EXPECT_EQ(b.Direction(), 1);
    EXPECT_EQ(ShownEffects(CFXType::Wall) + ShownEffects(CFXType::Racket), 0);
    EXPECT_TRUE(BallSounds().empty());
}

// ---- the single wall ------------------------------------------------------------------------

TEST_F(BallWallTest, TheSingleWallReturnsTheBallAtItsSpeedWithASidewaysBoost) {
    const float wallZ = 3.0f;
    AddSingleWall(wallZ);
    for (const Vector3 velocity : {Vector3(0, 0, 9), Vector3(1.5f, -0.5f, 9), Vector3(-0.4f, 1.1f, 9)}) {
        contacts.clear();
        audio.plays.clear();
        BallCtrl& b = SpawnBall();
        const int effects = ShownEffects(CFXType::Wall) + ShownEffects(CFXType::Racket);
        const int score = game->Score();
        Launch(Vector3(0, 0, wallZ - kWallThickness / 2 - kBallRadius - kGap), velocity);
        StepPhysics();
        ASSERT_EQ(contacts.size(), 1u);
        const ContactRecord& r = contacts[0];
        EXPECT_EQ(r.layer, GameLayers::SingleWall);
        const Vector3 R = Reflected(r) * 1.2f;
        EXPECT_TRUE(Bits(r.outgoing, Vector3(R.x, R.y, -9.0f)));
        EXPECT_EQ(b.Direction(), -1);
        EXPECT_EQ(b.forwardSpeed, 9.0f);
        EXPECT_EQ(b.wallReflectPower, 3.0f);
        EXPECT_EQ(game->Score(), score);
        EXPECT_EQ(ShownEffects(CFXType::Wall) + ShownEffects(CFXType::Racket), effects) << "no effect";
        EXPECT_EQ(BallSounds(), Strings{"hit_racket"});
        DestroyBall();
    }
}

// ---- networked copies -----------------------------------------------------------------------

// Each device of a networked match bounces its own copy, the guest's too: a copy whose contacts
// left the velocity to the engine would slide along the wall instead of leaving it.
TEST_F(BallWallTest, OnBothDevicesOfANetworkedMatchContactsBounceTheirCopy) {
    for (const bool isHost : {true, false}) {
        SCOPED_TRACE(isHost ? "host" : "guest");
        contacts.clear();
        audio.plays.clear();
        BallCtrl& b = SpawnBall(BallTuning(), Vector3(0, 0, 0), -1, /*isAIBattle=*/false, isHost);
        const int score = game->Score();
        LaunchAt(*myRacket, Vector2(0.2f, 0.2f), Vector3(0, 0, -9));
        StepPhysics();
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_FALSE(Vector3::ExactlyEquals(contacts[0].outgoing, contacts[0].arrival));
        EXPECT_EQ(b.forwardSpeed, 9.5f);
        EXPECT_EQ(b.Direction(), 1);
        EXPECT_EQ(game->Score(), score + 10);

        StepPhysics(6);  // past the racket-hit guard
        HitLeftWall(Vector3(-4, 0, 9.5f));
        ASSERT_EQ(contacts.size(), 2u);
        EXPECT_FALSE(Vector3::ExactlyEquals(contacts[1].outgoing, contacts[1].arrival));
        EXPECT_GT(contacts[1].outgoing.x, 0.0f) << "away from the left wall, not along it";
        EXPECT_EQ(BallSounds(), (Strings{"hit_racket", "hit_wall"}));
        DestroyBall();
    }
}

// A racket's edge that closes on a ball against a side wall: the ball bounces between the two
// surfaces within one physics step. Each pair counts once a step, so the wall answers once (one
// sound, one effect), and the ball gets out of the pinch along the stage, at its serve speed or
// at a fast one.
TEST_F(BallWallTest, ABallPinchedBetweenARacketEdgeAndAWallMeetsEachOnceAStepAndGetsOut) {
    for (const float speed : {9.0f, 24.0f}) {
        SCOPED_TRACE(speed);
        BallCtrl& b = SpawnBall();
        StepPhysics(6);
        const float ballX = -kHalfWidth + kBallRadius + 0.01f;
        const float racketZ = myRacket->object().position().z;
        // The racket's left edge reaches 0.05 into the ball, whose other side nearly touches the wall.
        const float racketX = ballX + kBallRadius + kRacketSize * 0.5f - 0.05f;
        myRacket->object().SetPosition(Vector3(racketX, 0, racketZ));
        Launch(Vector3(ballX, 0, racketZ), Vector3(-3, 0, speed));
        const size_t before = contacts.size();
        const int wallEffects = ShownEffects(CFXType::Wall);
        const size_t wallSounds = [&] {
            size_t n = 0;
            for (const std::string& s : BallSounds()) n += s == "hit_wall";
            return n;
        }();
        StepPhysics();
        int wallContacts = 0, racketContacts = 0;
        for (size_t i = before; i < contacts.size(); ++i) {
            wallContacts += contacts[i].layer == GameLayers::Wall;
            racketContacts += contacts[i].layer == GameLayers::Racket;
        }
        EXPECT_LE(wallContacts, 1);
        EXPECT_LE(racketContacts, 1);
        EXPECT_LE(ShownEffects(CFXType::Wall) - wallEffects, 1);
        size_t nowWallSounds = 0;
        for (const std::string& s : BallSounds()) nowWallSounds += s == "hit_wall";
        EXPECT_LE(nowWallSounds - wallSounds, 1u);
        StepPhysics(3);
        const Vector3 p = b.object().position();
        EXPECT_GT(std::fabs(p.z - racketZ), kRacketThickness * 0.5f + kBallRadius) << "out of the racket's plane";
        EXPECT_GE(p.x, -kHalfWidth + kBallRadius - 1e-3f) << "inside the stage";
        EXPECT_GT(b.Velocity().z, 0.0f) << "on its way along the stage";
        myRacket->InitPosition();
        DestroyBall();
    }
}

// ---- zones ----------------------------------------------------------------------------------

// Against the computer the zone's tag admits it and its name decides: "EnemyZone" is the player's
// point, any other admitted zone the opponent's.
TEST_F(BallWallTest, ScoringZonesCountByTagAndAreDecidedByName) {
    const struct {
        const char* tag;
        const char* name;
        int myLifeLost;
        int enemyLifeLost;
    } cases[] = {
        {"WinZone", "EnemyZone", 0, 1}, {"DefeatZone", "EnemyZone", 0, 1}, {"WinZone", "OtherZone", 1, 0},
        {"DefeatZone", "MyZone", 1, 0}, {"DefeatZone", "enemyzone", 1, 0}, {"Untagged", "EnemyZone", 0, 0},
        {"Wall", "EnemyZone", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " / " + c.name);
        Object& zone = AddZone(c.name, c.tag, 2.0f, 0.5f);
        SpawnBall();
        const int myLife = game->MyLife();
        const int enemyLife = game->EnemyLife();
        Launch(Vector3(0, 0, 1.75f - kBallRadius - kGap), Vector3(0.3f, 0.2f, 9));
        StepPhysics();
        EXPECT_EQ(myLife - game->MyLife(), c.myLifeLost);
        EXPECT_EQ(enemyLife - game->EnemyLife(), c.enemyLifeLost);
        EXPECT_TRUE(contacts.empty()) << "a zone is a trigger, not a wall";
        // A decided point freezes the game; let the point's pause run out before the next case.
        Launch(Vector3(0, 0, 0), Vector3(0, 0, 0));
        RunFor(2.5, FixedStep());
        engine->SetTimeScale(1);
        engine->Destroy(zone);
        DestroyBall();
    }
}

}  // namespace
}  // namespace swerve::test
