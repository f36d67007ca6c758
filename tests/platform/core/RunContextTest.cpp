// Run-wide state per engine, outside services per engine, and which engine is current when
// several live side by side.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/IAudioBackend.h"
#include "platform/audio/RecordingAudioBackend.h"
#include "platform/core/Engine.h"
#include "platform/resources/Resources.h"

namespace swerve::test {
namespace {

using Trace = std::vector<std::string>;

// A state that reports when it goes; `trace` is set by the test before the engine goes.
struct Tally {
    int value = 0;
    Trace* trace = nullptr;
    std::string name = "tally";
    ~Tally() {
        if (trace) trace->push_back(name + " destroyed");
    }
};
struct OtherTally : Tally {};

// Reads the state from its destroy handler, as the game's managers do when the run ends.
class StateReader : public ComponentT<StateReader> {
public:
    Trace* trace = nullptr;
    void OnDestroy() override { trace->push_back("OnDestroy sees " + std::to_string(engine().State<Tally>().value)); }
};

// Notes which engine is current when its handlers run.
class CurrentProbe : public ComponentT<CurrentProbe> {
public:
    std::vector<const Engine*>* seen = nullptr;
    void Update() override { seen->push_back(&Engine::Current()); }
};

TEST(RunContextTest, StateIsMadeOnFirstUseAndGoesAfterEveryDestroyHandlerLatestFirst) {
    Trace trace;
    {
        Engine engine;
        EXPECT_EQ(engine.FindState<Tally>(), nullptr);
        engine.State<Tally>().value = 7;
        EXPECT_EQ(engine.FindState<Tally>(), &engine.State<Tally>()) << "one value per type";
        EXPECT_EQ(engine.State<OtherTally>().value, 0) << "another type is another value";
        engine.State<Tally>().trace = &trace;
        engine.State<OtherTally>().trace = &trace;
        engine.State<OtherTally>().name = "other";
        engine.CreateObject("Manager").AddComponent<StateReader>([&](StateReader& r) { r.trace = &trace; });
    }
    EXPECT_EQ(trace, (Trace{"OnDestroy sees 7", "other destroyed", "tally destroyed"}));
}

TEST(RunContextTest, EmplaceReplacesAStateAndTheOldOneGoesAtOnce) {
    Trace trace;
    Engine engine;
    engine.State<Tally>().trace = &trace;
    engine.State<Tally>().name = "first";
    Tally& replaced = engine.Emplace<Tally>();
    EXPECT_EQ(trace, (Trace{"first destroyed"}));
    EXPECT_EQ(&replaced, &engine.State<Tally>());
    EXPECT_EQ(replaced.value, 0);
}

TEST(RunContextTest, EachEngineHasItsOwnStateAndServices) {
    RecordingAudioBackend soundA, soundB;
    Resources resources{std::filesystem::temp_directory_path()};
    Engine a;
    Engine b;
    a.State<Tally>().value = 1;
    b.State<Tally>().value = 2;
    a.Provide<IAudioBackend>(&soundA);
    a.SetResources(&resources);
    EXPECT_EQ(a.State<Tally>().value, 1);
    EXPECT_EQ(b.State<Tally>().value, 2);
    EXPECT_EQ(a.Service<IAudioBackend>(), &soundA);
    EXPECT_EQ(b.Service<IAudioBackend>(), nullptr) << "provided to one engine only";

    // The static accessors follow the current engine.
    EXPECT_EQ(IAudioBackend::Active(), nullptr);  // b, the latest made, is current
    EXPECT_EQ(Resources::Active(), nullptr);
    {
        Engine::Scope scope(a);
        EXPECT_EQ(IAudioBackend::Active(), &soundA);
        EXPECT_EQ(Resources::Active(), &resources);
    }
    b.Provide<IAudioBackend>(&soundB);
    EXPECT_EQ(IAudioBackend::Active(), &soundB);
    b.Provide<IAudioBackend>(nullptr);
    EXPECT_EQ(IAudioBackend::Active(), nullptr) << "withdrawn";
}

TEST(RunContextTest, TheCurrentEngineFollowsCreationScopesAndDestruction) {
    auto a = std::make_unique<Engine>();
    EXPECT_EQ(&Engine::Current(), a.get()) << "a new engine is current";
    auto b = std::make_unique<Engine>();
    EXPECT_EQ(&Engine::Current(), b.get());
    {
        Engine::Scope outer(*a);
        EXPECT_EQ(&Engine::Current(), a.get());
        {
            Engine::Scope inner(*b);
            EXPECT_EQ(&Engine::Current(), b.get());
        }
        EXPECT_EQ(&Engine::Current(), a.get()) << "scopes nest";
    }
    EXPECT_EQ(&Engine::Current(), b.get());

    // Destroying an engine that is not current leaves the current one alone.
    auto c = std::make_unique<Engine>();
    {
        Engine::Scope scope(*a);
        c.reset();
        EXPECT_EQ(&Engine::Current(), a.get());
    }
    EXPECT_EQ(&Engine::Current(), b.get()) << "the scope's previous engine went; the latest live one is current";

    // Destroying the current engine hands over to the latest other one, never to a dead one.
    {
        Engine::Scope scope(*a);
        a.reset();
        EXPECT_EQ(&Engine::Current(), b.get());
    }
    EXPECT_EQ(&Engine::Current(), b.get());
    b.reset();
    EXPECT_FALSE(Engine::HasCurrent());
}

TEST(RunContextTest, AFrameRunsWithItsOwnEngineCurrentAndRefsOfAnotherEngineReadAsGone) {
    VirtualClock clock;
    Engine a(&clock);
    std::vector<const Engine*> seen;
    CurrentProbe* probe = a.CreateObject("Probe").AddComponent<CurrentProbe>([&](CurrentProbe& p) { p.seen = &seen; });
    Ref<CurrentProbe> ref = probe;
    Engine b(&clock);  // made last: current between frames
    clock.Advance(0.02);
    a.Frame();
    b.Frame();
    a.Frame();
    EXPECT_EQ(seen, (std::vector<const Engine*>{&a, &a}));
    EXPECT_EQ(&Engine::Current(), &b) << "restored after each frame";

    // b has an object in the same slot of its table: the handle alone would find it.
    b.CreateObject("Stranger");
    EXPECT_EQ(ref.Get(), nullptr) << "b is current";
    Engine::Scope scope(a);
    EXPECT_EQ(ref.Get(), probe);
}

}  // namespace
}  // namespace swerve::test
