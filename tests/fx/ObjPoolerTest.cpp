#include "fx/ObjPooler.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fx/CFX.h"
#include "support/EngineFixture.h"
#include "support/HeapCounter.h"

namespace swerve {
namespace {

// A match screen's pool with both templates, filled by its first frame.
class ObjPoolerTest : public test::EngineFixture {
protected:
    ObjPoolerTest() { MakePool(/*activeTemplates=*/false); }

    void MakePool(bool activeTemplates, bool withWallTemplate = true) {
        CFX* racket = MakeTemplate("HitRacketCFX", activeTemplates);
        CFX* wall = withWallTemplate ? MakeTemplate("HitWallCFX", activeTemplates) : nullptr;
        pool = engine->CreateObject("ObjPooler").AddComponent<ObjPooler>([&](ObjPooler& p) {
            p.hitRacketCfx = racket;
            p.hitWallCfx = wall;
        });
    }
    CFX* MakeTemplate(const char* name, bool active) {
        Object& templ = engine->CreateTemplate(name);
        templ.SetActive(active);
        return templ.AddComponent<CFX>();
    }
    CFX* Get(CFXType type, Vector3 at) {
        return type == CFXType::Racket ? pool->GetHitRacketCFX(at) : pool->GetHitWallCFX(at);
    }
    static bool Shown(const CFX* cfx) { return cfx->object().activeSelf(); }

    ObjPooler* pool = nullptr;
};

// Each copy shown records the real time it was shown; it must be on show until exactly one
// second of real time later, then idle, whether the game runs or is frozen.
class ObjPoolerTimeScaleTest : public ObjPoolerTest, public ::testing::WithParamInterface<float> {};

TEST_P(ObjPoolerTimeScaleTest, TenOfEachKindShowAtOnceAndEachReturnsOneRealSecondAfterItWasShown) {
    Step();  // first frame: the pool fills
    engine->SetTimeScale(GetParam());
    const float gameTimeAtStart = engine->time();
    struct Showing {
        CFX* cfx;
        Vector3 at;
        double shownAt;
    };
    std::vector<Showing> shown;
    for (int i = 0; i < ObjPooler::POOL_SIZE; ++i) {
        for (CFXType type : {CFXType::Racket, CFXType::Wall}) {
            const Vector3 at(float(i), type == CFXType::Racket ? 1.0f : -1.0f, 3.0f);
            CFX* cfx = Get(type, at);
            ASSERT_NE(cfx, nullptr);
            EXPECT_EQ(cfx->CfxType(), type);
            shown.push_back({cfx, at, engine->realTime()});
        }
        Step(0.07);
    }
    std::set<const CFX*> distinct;
    for (const Showing& s : shown) {
        distinct.insert(s.cfx);
        EXPECT_TRUE(Shown(s.cfx));
        EXPECT_EQ(s.cfx->object().position(), s.at);
    }
    EXPECT_EQ(distinct.size(), shown.size());
    EXPECT_EQ(pool->IdleCount(CFXType::Racket), 0);
    EXPECT_EQ(pool->IdleCount(CFXType::Wall), 0);

    while (engine->realTime() < shown.back().shownAt + 1.1) {
        Step(1.0 / 60.0);
        for (const Showing& s : shown) {
            // The engine counts a wait as over within a nanosecond of its end (summed frame times).
            ASSERT_EQ(Shown(s.cfx), engine->realTime() + 1e-9 < s.shownAt + CFX::SHOW_SECONDS)
                << "copy shown at " << s.shownAt << ", now " << engine->realTime();
        }
    }
    EXPECT_EQ(pool->IdleCount(CFXType::Racket), ObjPooler::POOL_SIZE);
    EXPECT_EQ(pool->IdleCount(CFXType::Wall), ObjPooler::POOL_SIZE);
    if (GetParam() == 0.0f) {
        EXPECT_EQ(engine->time(), gameTimeAtStart);
    }
}

INSTANTIATE_TEST_SUITE_P(TimeScales, ObjPoolerTimeScaleTest, ::testing::Values(1.0f, 0.0f),
                         [](const ::testing::TestParamInfo<float>& scale) {
                             return scale.param == 0.0f ? "GameFrozen" : "GameRunning";
                         });

TEST_F(ObjPoolerTest, IdleCopiesAreReusedLeastRecentlyReturnedFirst) {
    Step();
    CFX* first = pool->GetHitRacketCFX(Vector3(0, 0, 0));
    RunFor(1.1);
    ASSERT_FALSE(Shown(first));
    // first went to the back of the queue: the other nine come before it.
    std::set<const CFX*> others;
    for (int i = 0; i < ObjPooler::POOL_SIZE - 1; ++i) others.insert(pool->GetHitRacketCFX(Vector3(0, 0, 0)));
    EXPECT_EQ(others.size(), size_t(ObjPooler::POOL_SIZE - 1));
    EXPECT_EQ(others.count(first), 0u);
    EXPECT_EQ(pool->GetHitRacketCFX(Vector3(0, 0, 0)), first);
}

TEST_F(ObjPoolerTest, WhenAllTenAreOnShowTheLongestShownMovesToTheNewHitAndStartsAgain) {
    Step();
    std::vector<CFX*> shown;
    for (int i = 0; i < ObjPooler::POOL_SIZE; ++i) {
        shown.push_back(pool->GetHitWallCFX(Vector3(float(i), 0, 0)));
        Step(0.05);
    }
    const double eleventhAt = engine->realTime();
    CFX* eleventh = pool->GetHitWallCFX(Vector3(0, 9, 9));
    EXPECT_EQ(eleventh, shown[0]);
    EXPECT_TRUE(Shown(eleventh));
    EXPECT_EQ(eleventh->object().position(), Vector3(0, 9, 9));
    EXPECT_EQ(pool->IdleCount(CFXType::Wall), 0);
    EXPECT_EQ(pool->IdleCount(CFXType::Racket), ObjPooler::POOL_SIZE);

    // The reused copy runs a fresh second from its new hit; the others keep their own.
    RunUntil([&] { return !Shown(shown[1]); });
    EXPECT_TRUE(Shown(eleventh));
    RunUntil([&] { return !Shown(eleventh); });
    EXPECT_GE(engine->realTime() + 1e-9, eleventhAt + CFX::SHOW_SECONDS);
    EXPECT_LT(engine->realTime(), eleventhAt + CFX::SHOW_SECONDS + 0.05);

    // Its old timer did not return it a second time: exactly ten idle, ten distinct copies.
    RunFor(1.5);
    EXPECT_EQ(pool->IdleCount(CFXType::Wall), ObjPooler::POOL_SIZE);
    std::set<const CFX*> distinct;
    for (int i = 0; i < ObjPooler::POOL_SIZE; ++i) distinct.insert(pool->GetHitWallCFX(Vector3(0, 0, 0)));
    EXPECT_EQ(distinct.size(), size_t(ObjPooler::POOL_SIZE));
}

TEST_F(ObjPoolerTest, ManyWallHitsNeverTakeRacketEffects) {
    Step();
    for (int i = 0; i < 25; ++i) {
        CFX* cfx = pool->GetHitWallCFX(Vector3(0, 0, float(i)));
        ASSERT_NE(cfx, nullptr);
        EXPECT_EQ(cfx->CfxType(), CFXType::Wall);
        Step(0.02);
    }
    EXPECT_EQ(pool->IdleCount(CFXType::Racket), ObjPooler::POOL_SIZE);
    CFX* racket = pool->GetHitRacketCFX(Vector3(1, 2, 3));
    ASSERT_NE(racket, nullptr);
    EXPECT_EQ(racket->CfxType(), CFXType::Racket);
    // A copy handed to the other kind's return is not taken in by it.
    pool->RemoveHitWallCFX(racket);
    EXPECT_TRUE(Shown(racket));
    EXPECT_EQ(pool->IdleCount(CFXType::Racket), ObjPooler::POOL_SIZE - 1);
}

TEST_F(ObjPoolerTest, CopiesOfActiveTemplatesStartIdleAndJoinTheirQueueOnce) {
    engine.reset();  // a fresh screen whose templates were left on
    engine = std::make_unique<Engine>(&clock);
    MakePool(/*activeTemplates=*/true);
    Step();
    RunFor(2.5);
    EXPECT_EQ(pool->IdleCount(CFXType::Racket), ObjPooler::POOL_SIZE);
    EXPECT_EQ(pool->IdleCount(CFXType::Wall), ObjPooler::POOL_SIZE);
    std::set<const CFX*> distinct;
    for (int i = 0; i < ObjPooler::POOL_SIZE; ++i) {
        CFX* cfx = pool->GetHitRacketCFX(Vector3(0, 0, 0));
        EXPECT_TRUE(Shown(cfx));
        distinct.insert(cfx);
    }
    EXPECT_EQ(distinct.size(), size_t(ObjPooler::POOL_SIZE));
}

TEST_F(ObjPoolerTest, NothingShowsBeforeThePoolFillsOrWithoutATemplate) {
    EXPECT_EQ(pool->GetHitRacketCFX(Vector3(0, 0, 0)), nullptr);  // its first frame has not run
    engine.reset();
    engine = std::make_unique<Engine>(&clock);
    MakePool(/*activeTemplates=*/false, /*withWallTemplate=*/false);
    Step();
    EXPECT_EQ(pool->GetHitWallCFX(Vector3(0, 0, 0)), nullptr);
    EXPECT_NE(pool->GetHitRacketCFX(Vector3(0, 0, 0)), nullptr);
}

TEST_F(ObjPoolerTest, ShowingAndReturningAllocatesNothingOnceWarm) {
    Step();
    // One rally of every path: both kinds, all ten out, the longest shown reused, all returned.
    auto rally = [&] {
        for (int i = 0; i < ObjPooler::POOL_SIZE + 3; ++i) {
            pool->GetHitRacketCFX(Vector3(float(i), 0, 0));
            pool->GetHitWallCFX(Vector3(0, float(i), 0));
            Step(0.05);
        }
        RunFor(1.2);
    };
    rally();
    rally();
    const long long before = test::HeapAllocations();
    rally();
    EXPECT_EQ(test::HeapAllocations() - before, 0);
}

}  // namespace
}  // namespace swerve
