// Conventions of the math types that game code depends on: where they differ from the textbook or
// the C library, a wrong choice would silently change the ball's flight or the displays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/math/Color.h"
#include "platform/math/Mathf.h"
#include "platform/math/NumberFormat.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace swerve {
namespace {

// Compares axis by axis with an absolute tolerance, so a failure names the axis. The default suits
// components of about size 1; callers that compare angles in degrees pass a wider one.
void ExpectNear(Vector3 expected, Vector3 actual, float tolerance = 1e-5f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Same rotation, allowing for q and -q.
void ExpectSameRotation(Quaternion expected, Quaternion actual, float tolerance = 1e-5f) {
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // and fabs makes q and -q count alike. The cosine is flat near 1: a tolerance of 1e-5 still
    // accepts about half a degree of difference, and 1e-4 about 1.6 degrees.
    EXPECT_NEAR(1.0f, std::fabs(Quaternion::Dot(expected, actual)), tolerance)
        << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << ", " << expected.w << ") got ("
        << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}

TEST(MathVectorTest, NormalisingAtOrBelowTheThresholdGivesZero) {
    struct Case {
        Vector3 v;
        Vector3 expected;
    };
    const Case cases[] = {
        {{0.00001f, 0, 0}, Vector3::zero()},           // exactly at the threshold
        {{0, 0.000007f, 0.000007f}, Vector3::zero()},  // length 9.9e-6
        {{0.00002f, 0, 0}, {1, 0, 0}},                 // just above: a real direction
        {{0, -3, 4}, {0, -0.6f, 0.8f}},
        {Vector3::zero(), Vector3::zero()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.v.x << ", " << c.v.y << ", " << c.v.z << ")");
        ExpectNear(c.expected, c.v.Normalized(), 1e-6f);
        Vector3 inPlace = c.v;
        inPlace.Normalize();
        // The in-place and the returning form must agree bit for bit, so the approximate == would
        // be too weak here.
        EXPECT_TRUE(Vector3::ExactlyEquals(inPlace, c.v.Normalized()));
        const Vector2 flat(c.v.y, c.v.z);
        const Vector2 flatExpected(c.expected.y, c.expected.z);
        // Dropping x keeps the length only when x is 0. Then (0, -3, 4) gives the flat (-3, 4),
        // whose result must be the same (-0.6, 0.8).
        if (c.v.x == 0.0f) {
            EXPECT_TRUE(flat.Normalized() == flatExpected);
        }
    }
    // The loop skips Vector2 for the threshold case because its x is not 0, so that case is
    // repeated here with x kept.
    EXPECT_TRUE(Vector2::ExactlyEquals(Vector2(0.00001f, 0).Normalized(), Vector2::zero()));
}

TEST(MathVectorTest, EqualityIsApproximateBelowSquaredDifferenceOfOneEMinusTen) {
    // 9e-6 apart: squared 8.1e-11, equal. 1.1e-5 apart: squared 1.21e-10, not equal.
    const Vector3 a(1.0f, 2.0f, 3.0f);
    // Floats near 2 are about 2.4e-7 apart, so rounding the sum moves the offset by at most half
    // of that. Both 9e-6 and 1.1e-5 stay on their own side of the 1e-5 limit.
    EXPECT_TRUE(a == a + Vector3(0, 0.000009f, 0));
    EXPECT_FALSE(a == a + Vector3(0, 0.000011f, 0));
    EXPECT_FALSE(a != a + Vector3(0.000009f, 0, 0));
    // Spread over components, the squares add up: 3 x (7e-6)^2 = 1.47e-10.
    EXPECT_FALSE(Vector3(0, 0, 0) == Vector3(0.000007f, 0.000007f, 0.000007f));
    EXPECT_FALSE(Vector3::ExactlyEquals(a, a + Vector3(0, 0.000009f, 0)));

    const Vector2 b(5.0f, -1.0f);
    EXPECT_TRUE(b == b + Vector2(0.000009f, 0));
    EXPECT_FALSE(b == b + Vector2(0.000008f, 0.000008f));  // 1.28e-10

    const Color c(0.5f, 0.5f, 0.5f, 1.0f);
    // Alpha counts like the other channels. It is 9e-6 off here (squared 8.1e-11, equal) and
    // 1.1e-5 off in the next line (1.21e-10, not equal).
    EXPECT_TRUE(c == Color(0.5f, 0.5f, 0.5f, 0.999991f));
    EXPECT_FALSE(c == Color(0.5f, 0.5f, 0.5f, 0.999989f));
    EXPECT_FALSE(Color::ExactlyEquals(c, Color(0.5f, 0.5f, 0.5f, 0.999991f)));
}

TEST(MathVectorTest, LerpsClampTheirFactorAndUnclampedOnesExtrapolate) {
    const Vector3 a(0, 10, -2);
    const Vector3 b(4, 20, 2);
    // A clamped factor has to return the end point exactly, not just something near it, so code
    // may compare against the target after the interpolation is over.
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::Lerp(a, b, 1.5f), b));
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::Lerp(a, b, -0.5f), a));
    ExpectNear({1, 12.5f, -1}, Vector3::Lerp(a, b, 0.25f));
    // Factor 1.5 goes half the span beyond b: 0 + 4 * 1.5 = 6, 10 + 10 * 1.5 = 25, -2 + 4 * 1.5 =
    // 4.
    ExpectNear({6, 25, 4}, Vector3::LerpUnclamped(a, b, 1.5f));
    EXPECT_TRUE(Vector2::ExactlyEquals(Vector2::Lerp({0, 0}, {2, 2}, 7.0f), Vector2(2, 2)));
    EXPECT_FLOAT_EQ(Mathf::Lerp(1.0f, 3.0f, 2.0f), 3.0f);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(1.0f, 3.0f, 2.0f), 5.0f);
    EXPECT_TRUE(Color::ExactlyEquals(Color::Lerp(Color::black(), Color::red(), 3.0f), Color::red()));
    EXPECT_TRUE(Color::ExactlyEquals(Color::Lerp(Color::black(), Color::red(), -1.0f), Color::black()));
}

TEST(MathVectorTest, MoveTowardsLandsExactlyOnTheTargetAndNeverOvershoots) {
    const Vector3 target(1.0f, 0.3f, -0.7f);
    Vector3 v(-2.0f, 5.0f, 0.1f);
    float previousDistance = Vector3::Distance(v, target);
    int steps = 0;
    // The start is about 5.63 from the target, so steps of 0.37 need 16 moves, the last one
    // covering only about 0.08. The cap of 1000 ends the loop if the target is never hit exactly.
    while (!Vector3::ExactlyEquals(v, target) && steps < 1000) {
        v = Vector3::MoveTowards(v, target, 0.37f);
        const float distance = Vector3::Distance(v, target);
        // The distance has to shrink strictly. A full last step would pass the target by about
        // 0.29, farther off than the 0.08 before it, and fail here.
        EXPECT_LT(distance, previousDistance);
        previousDistance = distance;
        ++steps;
    }
    EXPECT_TRUE(Vector3::ExactlyEquals(v, target));

    Vector2 w(0, 0);
    // Goes 0.2, 0.4, 0.5 and then stays: the fourth call starts on the target and must neither
    // move away nor divide by the zero distance.
    for (int i = 0; i < 4; ++i) w = Vector2::MoveTowards(w, {0.5f, 0}, 0.2f);
    EXPECT_TRUE(Vector2::ExactlyEquals(w, Vector2(0.5f, 0)));

    float f = 0.0f;
    for (int i = 0; i < 4; ++i) f = Mathf::MoveTowards(f, -0.5f, 0.2f);
    EXPECT_EQ(f, -0.5f);
}

TEST(MathVectorTest, SlerpTurnsTheDirectionAndMovesTheLengthLinearly) {
    // 90 degrees apart, lengths 2 and 4: halfway is 45 degrees at length 3.
    const Vector3 half = Vector3::Slerp({2, 0, 0}, {0, 4, 0}, 0.5f);
    // Linear interpolation would give (1, 2, 0) instead, with length 2.24 at 63 degrees, so length
    // and angle together tell the two methods apart.
    EXPECT_NEAR(half.Magnitude(), 3.0f, 1e-5f);
    EXPECT_NEAR(Vector3::Angle(half, {1, 0, 0}), 45.0f, 1e-3f);
    const Vector3 quarter = Vector3::Slerp({2, 0, 0}, {0, 4, 0}, 0.25f);
    EXPECT_NEAR(quarter.Magnitude(), 2.5f, 1e-5f);
    EXPECT_NEAR(Vector3::Angle(quarter, {1, 0, 0}), 22.5f, 1e-3f);

    // Opposite directions still turn (about some perpendicular axis) instead of passing through 0.
    const Vector3 across = Vector3::Slerp({0, 0, 1}, {0, 0, -3}, 0.5f);
    // Length goes from 1 to 3, so halfway is 2, while a straight line would give (0, 0, -1). Only
    // z is checked besides the length, because any perpendicular axis will do and x and y depend
    // on the one chosen.
    EXPECT_NEAR(across.Magnitude(), 2.0f, 1e-5f);
    EXPECT_NEAR(across.z, 0.0f, 1e-5f);

    // The factor is clamped.
    ExpectNear({0, 4, 0}, Vector3::Slerp({2, 0, 0}, {0, 4, 0}, 1.7f));

    // Near-zero vectors have no direction to turn: plain linear interpolation.
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::Slerp(Vector3::zero(), {0, 4, 0}, 0.5f), Vector3(0, 2, 0)));
    // A length of 1e-6 shows that the fallback covers tiny vectors as well as exact zero, and that
    // it matches Lerp bit for bit.
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::Slerp({0.000001f, 0, 0}, {0, 4, 0}, 0.5f),
                                       Vector3::Lerp({0.000001f, 0, 0}, {0, 4, 0}, 0.5f)));
}

TEST(MathVectorTest, ReflectAngleProjectAndClampMagnitude) {
    // The sign of the normal does not matter for a reflection.
    ExpectNear({1, 1, 0}, Vector3::Reflect({1, -1, 0}, {0, 1, 0}));
    // The normal enters the formula v - 2 * dot(v, n) * n twice, so its sign cancels: the dot is 1
    // here and -1 above, and both give (1, 1, 0).
    ExpectNear({1, 1, 0}, Vector3::Reflect({1, -1, 0}, {0, -1, 0}));
    EXPECT_TRUE(Vector2::Reflect({3, 2}, {-1, 0}) == Vector2(-3, 2));
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 0, 5}), 90.0f, 1e-4f);
    // A zero vector has no direction; the agreed answer is 0 degrees, not NaN.
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), {0, 0, 5}), 0.0f);
    // The second vector need not be unit length: dot 20 over squared length 100, times 10, gives z
    // = 2. A zero vector would divide by zero, hence the agreed zero result in the next check.
    ExpectNear({0, 0, 2}, Vector3::Project({3, 1, 2}, {0, 0, 10}));
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::Project({3, 1, 2}, Vector3::zero()), Vector3::zero()));
    ExpectNear({0, 3, 4}, Vector3::ClampMagnitude({0, 6, 8}, 5));
    // Length 1 is under the limit of 5, so the vector must come back untouched, without a rescale
    // that could change its last bits.
    EXPECT_TRUE(Vector3::ExactlyEquals(Vector3::ClampMagnitude({0, 0.6f, 0.8f}, 5), Vector3(0, 0.6f, 0.8f)));
}

TEST(MathVectorTest, AxesAreLeftHandedAndVector2ConvertsWithZeroZ) {
    EXPECT_TRUE(Vector3::Cross(Vector3::up(), Vector3::forward()) == Vector3::right());
    EXPECT_TRUE(Vector3::Cross(Vector3::forward(), Vector3::right()) == Vector3::up());
    const Vector3 widened = Vector2(1.5f, -2.0f);
    EXPECT_TRUE(Vector3::ExactlyEquals(widened, Vector3(1.5f, -2.0f, 0.0f)));
    EXPECT_TRUE(Vector2::ExactlyEquals(static_cast<Vector2>(Vector3(1, 2, 3)), Vector2(1, 2)));
}

TEST(MathQuaternionTest, EulerAppliesZThenXThenYAboutWorldAxes) {
    // At x = 90 the y and z turns act about the same line, so many angle triples describe one
    // rotation. That is why the loop compares rotations after the round trip, not the angles
    // themselves.
    const Vector3 cases[] = {
        {0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {30, 45, 60}, {-20, 170, 5}, {89, -30, 200}, {10, 20, -30},
    };
    const Vector3 probe(0.3f, -0.5f, 0.8f);
    for (const Vector3& e : cases) {
        SCOPED_TRACE(testing::Message() << "Euler(" << e.x << ", " << e.y << ", " << e.z << ")");
        // The rightmost factor acts first on a vector, so this product reads z, x, y from right to
        // left.
        const Quaternion product = Quaternion::AngleAxis(e.y, Vector3::up()) *
                                   Quaternion::AngleAxis(e.x, Vector3::right()) *
                                   Quaternion::AngleAxis(e.z, Vector3::forward());
        const Quaternion q = Quaternion::Euler(e.x, e.y, e.z);
        ExpectSameRotation(product, q);
        // Rotating stepwise: z first, then x, then y.
        const Vector3 stepwise =
            Quaternion::AngleAxis(e.y, Vector3::up()) *
            (Quaternion::AngleAxis(e.x, Vector3::right()) * (Quaternion::AngleAxis(e.z, Vector3::forward()) * probe));
        ExpectNear(stepwise, q * probe);

        // Back to angles: each in 0..360 and giving the same rotation.
        const Vector3 back = q.EulerAngles();
        // The range is half open: an angle that rounds up to 360 must be reported as 0.
        for (float angle : {back.x, back.y, back.z}) {
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, 360.0f);
        }
        ExpectSameRotation(q, Quaternion::Euler(back), 1e-4f);
    }
    // Negative angles come back wrapped, -30 as 330. Away from x = 90, as in the next line, the
    // original triple returns.
    ExpectNear({330, 0, 0}, Quaternion::Euler(-30, 0, 0).EulerAngles(), 1e-3f);
    ExpectNear({10, 20, 30}, Quaternion::Euler(10, 20, 30).EulerAngles(), 1e-3f);
}

TEST(MathQuaternionTest, PositiveAnglesTurnClockwiseSeenFromTheAxisTip) {
    ExpectNear(Vector3::right(), Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward());
    ExpectNear(Vector3::down(), Quaternion::AngleAxis(90, Vector3::right()) * Vector3::forward());
    ExpectNear(Vector3::left(), Quaternion::AngleAxis(90, Vector3::forward()) * Vector3::up());
    // A zero axis defines no turn, so the angle is ignored and the result is exactly the identity.
    EXPECT_TRUE(Quaternion::ExactlyEquals(Quaternion::AngleAxis(45, Vector3::zero()), Quaternion::identity()));
    // The identity rotates exactly.
    const Vector3 v(0.1f, 123.456f, -7.0f);
    EXPECT_TRUE(Vector3::ExactlyEquals(Quaternion::identity() * v, v));
}

TEST(MathQuaternionTest, LookRotationTurnsForwardOntoTheDirectionAndKeepsUp) {
    const Vector3 directions[] = {{0, 0, 1}, {0, 0, -2}, {1, 0, 0}, {3, 4, 0}, {-1, 2, -3}, {0.2f, -0.9f, 0.1f}};
    for (const Vector3& d : directions) {
        SCOPED_TRACE(testing::Message() << "(" << d.x << ", " << d.y << ", " << d.z << ")");
        const Quaternion q = Quaternion::LookRotation(d);
        ExpectNear(d.Normalized(), q * Vector3::forward());
        // Right stays horizontal, and up points upwards (the roll that keeps the world's up).
        EXPECT_NEAR((q * Vector3::right()).y, 0.0f, 1e-5f);
        // With right horizontal, two rolls half a turn apart remain possible; the sign of up's y
        // picks the upright one.
        EXPECT_GE((q * Vector3::up()).y, 0.0f);
        ExpectNear(Vector3::zero(), Quaternion::Inverse(q) * (q * d) - d, 1e-5f);
    }
    // up parallel to forward, and a zero forward, do not produce NaNs.
    ExpectNear(Vector3::up(), Quaternion::LookRotation(Vector3::up()) * Vector3::forward());
    EXPECT_TRUE(Quaternion::ExactlyEquals(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()));
}

TEST(MathQuaternionTest, SlerpAngleAndInverse) {
    const Quaternion a = Quaternion::Euler(0, 10, 0);
    const Quaternion b = Quaternion::Euler(0, 110, 0);
    EXPECT_NEAR(Quaternion::Angle(a, b), 100.0f, 1e-3f);
    ExpectSameRotation(Quaternion::Euler(0, 35, 0), Quaternion::Slerp(a, b, 0.25f));
    ExpectSameRotation(b, Quaternion::Slerp(a, b, 2.0f));
    // Slerp takes the short way even when b is given as its negative.
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    // From 10 to 110 degrees the short way has its middle at 60. Without flipping the sign of negB
    // the turn would go the other way round, with its middle at 240.
    ExpectSameRotation(Quaternion::Euler(0, 60, 0), Quaternion::Slerp(a, negB, 0.5f));
    ExpectSameRotation(Quaternion::identity(), Quaternion::Inverse(b) * b);
    // Must be exactly 0: the dot of a quaternion with itself can round to slightly off 1, where a
    // bare acos gives a small angle or NaN.
    EXPECT_EQ(Quaternion::Angle(a, a), 0.0f);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a == b);
}

TEST(MathfTest, ScalarConventions) {
    // Sign has no zero result, and -0.0 compares equal to 0, so it counts as positive too.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.1f), -1.0f);

    struct RoundCase {
        float value;
        int expected;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The floats right beside 2.5
    // are not ties and round normally.
    const RoundCase rounds[] = {{0.5f, 0},   {1.5f, 2},       {2.5f, 2},       {3.5f, 4},   {-0.5f, 0}, {-1.5f, -2},
                                {-2.5f, -2}, {2.4999998f, 2}, {2.5000002f, 3}, {-2.6f, -3}, {7.0f, 7}};
    for (const RoundCase& c : rounds) EXPECT_EQ(Mathf::RoundToInt(c.value), c.expected) << c.value;
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::CeilToInt(1.01f), 2);

    // The result follows the length, not the sign of the input: fmod would give -1 here, Repeat
    // gives 2.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(Mathf::Repeat(7.5f, 3.0f), 1.5f);
    EXPECT_FLOAT_EQ(Mathf::PingPong(3.5f, 2.0f), 0.5f);
    // PingPong has a period of twice the length, so -0.5 wraps to 3.5 and folds back to 0.5, as in
    // the line above.
    EXPECT_FLOAT_EQ(Mathf::PingPong(-0.5f, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350.0f, 10.0f), 20.0f);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10.0f, 350.0f), -20.0f);
    // Exactly half a turn stays +180; the range excludes -180.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0.0f, 180.0f), 180.0f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 3.0f), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 9.0f), 1.0f);
    // Equal ends would divide by zero; the result is 0 even though the value lies beyond them.
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 2.0f, 9.0f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 0.5f), 5.0f);
    // Clamping matters here: at 1.5 the raw curve 3t^2 - 2t^3 falls back to 0 instead of holding
    // at 10.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
    // The tolerance shrinks with the operands, so next to zero even 1e-30 counts as different.
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Clamp01(-2.0f), 0.0f);
}

TEST(MathColorTest, Color32RoundsClampedChannels) {
    const Color32 c = Color(0.5f, 1.2f, -0.3f, 2.0f / 255.0f).ToColor32();
    EXPECT_EQ(c, Color32(128, 255, 0, 2));  // 127.5 rounds to the even 128
    EXPECT_TRUE(Color32(255, 0, 51, 255).ToColor() == Color(1.0f, 0.0f, 0.2f, 1.0f));
    EXPECT_TRUE(Color::ExactlyEquals(Color::clear(), Color(0, 0, 0, 0)));
}

TEST(MathNumberFormatTest, IntegerAndRoundedFormats) {
    struct DCase {
        long long value;
        int digits;
        const char* expected;
    };
    // The digit count is a minimum and leaves out the minus sign, so -12 with 4 takes five
    // characters and 12345 is not cut. The last value is the smallest long long, whose magnitude
    // does not fit the type, so plain negation would overflow.
    const DCase dCases[] = {
        {12, 4, "0012"},       {-12, 4, "-0012"},
        {0, 4, "0000"},        {12345, 4, "12345"},
        {-12345, 2, "-12345"}, {7, 0, "7"},
        {7, 1, "7"},           {-9223372036854775807LL - 1, 4, "-9223372036854775808"},
    };
    for (const DCase& c : dCases) EXPECT_EQ(FormatD(c.value, c.digits), c.expected) << c.value;

    struct PaddedCase {
        double value;
        int digits;
        const char* expected;
    };
    // Halves round away from zero here, unlike RoundToInt: 2.5 gives 03 and 0.5 gives 01. A value
    // that rounds to zero loses its minus sign, and a carry may add a digit, as 99.5 does.
    const PaddedCase paddedCases[] = {
        {2.5, 2, "03"}, {125, 2, "125"},      {-1.5, 2, "-02"},     {0.5, 2, "01"},  {0.49, 2, "00"},  {-0.4, 2, "00"},
        {9.5, 2, "10"}, {59.99999f, 2, "60"}, {3.4999999, 2, "03"}, {1.0, 3, "001"}, {99.5, 2, "100"}, {0.0, 0, "0"},
    };
    for (const PaddedCase& c : paddedCases) EXPECT_EQ(FormatPadded(c.value, c.digits), c.expected) << c.value;

    struct FixedCase {
        double value;
        int decimals;
        const char* expected;
    };
    // Ties are judged on the decimal as written: the double for 0.15 lies just below it, and
    // printf would give 0.1, yet 0.2 is expected. -0.04 drops its sign once it rounds to zero.
    const FixedCase fixedCases[] = {
        {0.25, 1, "0.3"},    {0.15, 1, "0.2"},    {-0.25, 1, "-0.3"}, {-0.04, 1, "0.0"},  {1.0, 2, "1.00"},
        {9.995, 2, "10.00"}, {123.456, 0, "123"}, {0.5, 0, "1"},      {1e-9, 3, "0.000"}, {12.3456, 3, "12.346"},
    };
    for (const FixedCase& c : fixedCases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value;

    // Values that are not finite become words, and the digit count or number of decimals has no
    // effect on them.
    EXPECT_EQ(FormatPadded(std::nan(""), 2), "NaN");
    EXPECT_EQ(FormatFixed(-INFINITY, 1), "-Infinity");
}

}  // namespace
}  // namespace swerve
