// What the other device sends, checked before use: a value the game could not have made itself is
// brought back inside the stage, the racket's square or the curve's bound, and one that is not a
// number at all is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "net/RemoteValues.h"
#include "platform/core/Random.h"
#include "ui/Nickname.h"

namespace swerve::test {
namespace {

namespace RV = RemoteValues;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

testing::AssertionResult Same(std::optional<Vector3> got, std::optional<Vector3> want) {
    if (!got && !want) return testing::AssertionSuccess();
    if (got && want && (*got - *want).Magnitude() <= 1e-5f) return testing::AssertionSuccess();
    auto text = [](std::optional<Vector3> v) {
        return v ? "(" + std::to_string(v->x) + ", " + std::to_string(v->y) + ", " + std::to_string(v->z) + ")"
                 : std::string("nothing");
    };
    return testing::AssertionFailure() << text(got) << " is not " << text(want);
}

TEST(MatchRemoteValuesTest, PositionsAreBroughtInsideTheStageAndTheRacketsSquare) {
    const RV::StageBounds stage{1.85f, 2.85f, 7.0f};
    const struct {
        const char* name;
        Vector3 in;
        std::optional<Vector3> ball;
        std::optional<Vector3> racket;  // base (0.5, 0, -6), square half side 1.5
    } cases[] = {
        {"inside both: unchanged", Vector3(0.4f, -0.3f, -6), Vector3(0.4f, -0.3f, -6), Vector3(0.4f, -0.3f, -6)},
        {"past a side wall and the far end", Vector3(9, 0, 100), Vector3(1.85f, 0, 7), Vector3(2.0f, 0, -6)},
        {"below and behind", Vector3(-1, -50, -8), Vector3(-1, -2.85f, -7), Vector3(-1, -1.5f, -6)},
        {"a racket off its end is put back on it", Vector3(0, 0, 3), Vector3(0, 0, 3), Vector3(0, 0, -6)},
        {"not a number", Vector3(kNaN, 0, 0), std::nullopt, std::nullopt},
        {"infinite", Vector3(0, 0, -kInf), std::nullopt, std::nullopt},
        {"the largest float is still a number", Vector3(std::numeric_limits<float>::max(), 0, 0), Vector3(1.85f, 0, 0),
         Vector3(2.0f, 0, -6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Same(RV::BallPosition(c.in, stage), c.ball));
        EXPECT_TRUE(Same(RV::RacketPosition(c.in, Vector3(0.5f, 0, -6), 1.5f), c.racket));
    }
}

TEST(MatchRemoteValuesTest, CurvesAndVelocitiesKeepTheirDirectionWithinTheirBound) {
    const struct {
        const char* name;
        Vector3 in;
        std::optional<Vector3> curve;     // the racket's own limit: 0.1 on each axis
        std::optional<Vector3> velocity;  // at most 25 units/s
    } cases[] = {
        {"a real flick", Vector3(0.06f, -0.02f, 0), Vector3(0.06f, -0.02f, 0), Vector3(0.06f, -0.02f, 0)},
        {"a curve has no z", Vector3(0.03f, 0, 4), Vector3(0.03f, 0, 0), Vector3(0.03f, 0, 4)},
        {"far too long", Vector3(300, 400, 0), Vector3(0.075f, 0.1f, 0), Vector3(15, 20, 0)},
        // The racket's own strongest flick, 0.1 on both axes, is kept whole.
        {"the corner of the bound", Vector3(-0.1f, 0.1f, 0), Vector3(-0.1f, 0.1f, 0), Vector3(-0.1f, 0.1f, 0)},
        {"just past it on one axis", Vector3(0.2f, -0.05f, 0), Vector3(0.1f, -0.025f, 0), Vector3(0.2f, -0.05f, 0)},
        {"not a number", Vector3(0, kNaN, 0), std::nullopt, std::nullopt},
        // Each part finite, but the length overflows: no velocity keeps its direction; a curve,
        // cut axis by axis, does.
        {"a length past the floats", Vector3(3e38f, 3e38f, 0), Vector3(0.1f, 0.1f, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Same(RV::CurveAmount(c.in, 0.1f), c.curve));
        EXPECT_TRUE(Same(RV::Velocity(c.in, 25.0f), c.velocity));
    }
}

TEST(MatchRemoteValuesTest, DelaysProfilesAndFlagsAreCutToWhatTheGameShows) {
    EXPECT_EQ(RV::DelayMs(-40), 0);
    EXPECT_EQ(RV::DelayMs(120), 120);
    EXPECT_EQ(RV::DelayMs(int64_t(1) << 60), RV::MAX_DELAY_MS);
    // A tick's age: sent in the future, 30 s ago, or at no time at all.
    EXPECT_EQ(RV::TickAge(100, 100.25), 0.0);
    EXPECT_DOUBLE_EQ(RV::TickAge(100, 99.75), 0.25);
    EXPECT_EQ(RV::TickAge(100, 70), RV::MAX_TICK_AGE);
    EXPECT_EQ(RV::TickAge(100, std::nan("")), 0.0);

    const struct {
        const char* in;
        const char* out;
    } names[] = {
        {"Mina", "Mina"},
        {"<color=red>Mina</color>", "<color=red"},  // plain text: the tag is characters, cut at ten units
        {"a\xE2\x80\x8B"
         "b\xE2\x80\xAE"
         "c",
         "abc"},               // a zero-width space and a right-to-left override
        {"\xFF\xFEok", "ok"},  // bytes that are not UTF-8
        {"\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0"
         "\x80\xEA\xB0\x80\xEA\xB0\x80",
         "\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0"
         "\x80\xEA\xB0\x80"},  // eleven Hangul syllables: ten are kept
    };
    Random unused(7);
    for (const auto& n : names) EXPECT_EQ(RV::Nickname(n.in, unused), n.out) << n.in;
    EXPECT_EQ(unused.GetState(), Random(7).GetState()) << "a visible name draws nothing";

    // Nothing visible: zero-width spaces, a Hangul filler, white space, nothing at all. The label
    // would be blank, so the opponent goes by a drawn name instead.
    const char* blank[] = {"\xE2\x80\x8B\xE2\x80\x8B", "\xE3\x85\xA4", "   ", ""};
    for (const char* in : blank) {
        Random drawn(11), same(11);
        const std::string name = RV::Nickname(in, drawn);
        EXPECT_EQ(name, Nickname::Drawn(same)) << in;
        EXPECT_TRUE(name.size() == 10 && name.rfind("Player0", 0) == 0) << name;
    }

    const struct { int32_t in, out; } flags[] = {{0, 0}, {75, 75}, {76, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& f : flags) EXPECT_EQ(RV::FlagIndex(f.in, 76), f.out) << f.in;
}

}  // namespace
}  // namespace swerve::test
