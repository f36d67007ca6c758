// The shared generator: networked peers seeded alike must draw alike, so the sequence itself, the
// bounds and the number of draws each call makes are all part of the contract.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "platform/core/Random.h"

namespace swerve {
namespace {

TEST(RandomTest, SequenceOfASeedIsFixed) {
    // Worked out independently of this code, from the xorshift-128 recurrence and the seeding rule.
    Random random(1);
    EXPECT_EQ(random.NextUInt(), 3690984874u);
    EXPECT_EQ(random.NextUInt(), 2346916618u);
    EXPECT_EQ(random.NextUInt(), 2899782266u);
    EXPECT_EQ(random.NextUInt(), 2285563962u);
    random.InitState(12345);
    EXPECT_EQ(random.NextUInt(), 692788716u);
    EXPECT_EQ(random.NextUInt(), 3673367756u);
    EXPECT_EQ(random.NextUInt(), 558115199u);
}

TEST(RandomTest, SameSeedAndRestoredStateGiveSameDraws) {
    Random a(20240611);
    Random b(20240611);
    Random::State saved{};
    for (int i = 0; i < 200; ++i) {
        if (i == 100) saved = a.GetState();
        ASSERT_EQ(a.Range(-5, 17), b.Range(-5, 17));
        ASSERT_EQ(a.Range(-1.5f, 2.5f), b.Range(-1.5f, 2.5f));
        ASSERT_EQ(a.Value(), b.Value());
    }
    EXPECT_EQ(a.DrawCount(), 600u);

    // Replaying from a saved state repeats the draws that followed it.
    Random replay(7);
    replay.SetState(saved);
    Random original(20240611);
    for (int i = 0; i < 300; ++i) original.NextUInt();
    for (int i = 0; i < 300; ++i) ASSERT_EQ(replay.NextUInt(), original.NextUInt());
    EXPECT_NE(Random(1).NextUInt(), Random(2).NextUInt());
}

TEST(RandomTest, IntegerRangesIncludeLowExcludeHighAndReachEveryValue) {
    struct Case {
        int lo;
        int hi;
    };
    const Case cases[] = {{0, 1}, {0, 2}, {-3, 3}, {5, 6}, {-10, -5}, {0, 100}, {INT_MIN, INT_MAX}, {-1, INT_MAX}};
    Random random(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Range(" << c.lo << ", " << c.hi << ")");
        std::set<int> seen;
        const uint64_t drawsBefore = random.DrawCount();
        for (int i = 0; i < 20000; ++i) {
            const int v = random.Range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
            seen.insert(v);
        }
        EXPECT_EQ(random.DrawCount() - drawsBefore, 20000u);  // exactly one draw each
        const long long span = static_cast<long long>(c.hi) - c.lo;
        if (span <= 100) {
            EXPECT_EQ(static_cast<long long>(seen.size()), span);
        } else {
            // Wide ranges: both halves are reached (a 32-bit overflow would fold them together).
            EXPECT_LT(*seen.begin(), c.lo + span / 4);
            EXPECT_GT(*seen.rbegin(), c.hi - span / 4);
        }
    }
}

TEST(RandomTest, EmptyIntegerRangeReturnsLowWithoutDrawing) {
    Random random(3);
    random.NextUInt();
    const Random::State before = random.GetState();
    const uint64_t drawsBefore = random.DrawCount();
    EXPECT_EQ(random.Range(4, 4), 4);
    EXPECT_EQ(random.Range(9, 2), 9);
    EXPECT_EQ(random.Range(INT_MAX, INT_MIN), INT_MAX);
    EXPECT_EQ(random.DrawCount(), drawsBefore);
    EXPECT_EQ(random.GetState(), before);
}

TEST(RandomTest, FloatRangesIncludeBothEndsAndAlwaysDrawOnce) {
    // States whose next draw has all 23 low bits clear / set: Value() is then exactly 0 / 1.
    const Random::State lowest{0, 0, 0, 0};
    const Random::State highest{0, 0, 0, 0x7FFFF0u};  // w ^ (w >> 19) == 0x7FFFFF
    struct Case {
        float lo;
        float hi;
    };
    // (-0.3, 0.9) and (-5.1, -0.1) are pairs where lo + (hi - lo) * 1 rounds past hi.
    const Case cases[] = {{0.0f, 1.0f}, {-0.3f, 0.9f}, {-5.1f, -0.1f}, {2.0f, 2.0f}, {3.0f, -1.0f}};
    Random random;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Range(" << c.lo << ", " << c.hi << ")");
        random.SetState(lowest);
        EXPECT_EQ(random.Range(c.lo, c.hi), c.lo);
        random.SetState(highest);
        const uint64_t drawsBefore = random.DrawCount();
        EXPECT_EQ(random.Range(c.lo, c.hi), c.hi);
        EXPECT_EQ(random.DrawCount(), drawsBefore + 1);
    }
    random.SetState(highest);
    EXPECT_EQ(random.Value(), 1.0f);
    random.SetState(lowest);
    EXPECT_EQ(random.Value(), 0.0f);

    random.InitState(5);
    for (int i = 0; i < 20000; ++i) {
        const float v = random.Range(-0.3f, 0.9f);
        ASSERT_GE(v, -0.3f);
        ASSERT_LE(v, 0.9f);
    }
}

}  // namespace
}  // namespace swerve
