// The engine's lifecycle, frame order, time, sequences, cloning and scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace swerve::test {
namespace {

using Trace = std::vector<std::string>;

// Records every handler it gets, and runs one sequence of each wait kind.
class Recorder : public ComponentT<Recorder> {
public:
    // Belongs to the test and has to outlive the component, whose OnDisable and OnDestroy still
    // write to it. While it is null nothing is recorded.
    Trace* trace = nullptr;
    std::string id = "r";
    // Off by default, so tests that compare whole traces of handlers get no sequence entries mixed
    // in.
    bool runSequences = false;

    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override {
        Log("Start");
        if (runSequences) {
            // StartSequence runs the body at once up to its first wait. Each logs after its wait,
            // so these three calls add nothing to the trace themselves.
            StartSequence(Each("next", 0));
            StartSequence(Each("fixed", 1));
            StartSequence(Each("end", 2));
        }
    }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void Update() override { Log("Update"); }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }

    // Loops until its component or the engine ends it. The name is taken by value because the
    // coroutine outlives the call, and a reference to the temporary string would dangle after the
    // first wait. A kind other than 0, 1 or 2 would spin here without ever suspending.
    Sequence Each(std::string name, int kind) {
        for (;;) {
            if (kind == 0) co_await NextFrame();
            if (kind == 1) co_await NextFixedStep();
            if (kind == 2) co_await EndOfFrame();
            Log("seq:" + name);
        }
    }

    void Log(const std::string& what) {
        if (trace) trace->push_back(id + "." + what);
    }
};

// A system that marks where the physics, input and render phases fall.
class MarkerSystem : public EngineSystem {
public:
    explicit MarkerSystem(Trace& t) : trace(t) {}
    void FixedStep(float) override { trace.push_back("physics"); }
    void ProcessInput() override { trace.push_back("input"); }
    void Render() override { trace.push_back("render"); }
    Trace& trace;
};

class EngineTest : public EngineFixture {
protected:
    // The engine goes first: destroy handlers still write to the trace.
    ~EngineTest() override { engine.reset(); }
    // Being a member of the derived class, it would be destroyed before the base fixture's engine
    // if the destructor did not reset the engine first.
    Trace trace;
};

TEST_F(EngineTest, OneFrameWithTwoFixedStepsRunsEveryPhaseInOrder) {
    MarkerSystem marker(trace);
    engine->AddSystem(marker);
    Object& o = engine->CreateObject("o");
    // The callback fills in the fields before Awake runs. Setting trace on the returned pointer
    // would be too late to record Awake and OnEnable.
    o.AddComponent<Recorder>([&](Recorder& r) {
        r.trace = &trace;
        r.runSequences = true;
    });
    EXPECT_EQ(trace, (Trace{"r.Awake", "r.OnEnable"}));

    // The first frame is short enough for no fixed step, so Start is at its head.
    trace.clear();
    Step(0.001);
    // Start runs the sequences up to their first wait; the end-of-frame one resumes this frame.
    EXPECT_EQ(trace, (Trace{"r.Start", "input", "r.Update", "r.LateUpdate", "render", "r.seq:end"}));

    // 0.04 s more of game time: exactly two fixed steps fall into this frame.
    trace.clear();
    // Game time reaches 0.001 + 0.039 = 0.040 s in total, so what the first frame left over counts
    // towards the second fixed step.
    Step(0.039);
    // This pins where each wait resumes: a fixed-step wait after physics, once per step; a
    // next-frame wait between Update and LateUpdate; an end-of-frame wait after render. The
    // next-frame sequence is first seen here because it began waiting during the previous frame.
    const Trace expected{"r.FixedUpdate", "physics",  "r.seq:fixed", "r.FixedUpdate", "physics", "r.seq:fixed",
                         "input",         "r.Update", "r.seq:next",  "r.LateUpdate",  "render",  "r.seq:end"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(engine->fixedStepCount(), 2u);
    // The marker is a local and dies before the fixture's engine, so it has to be taken out while
    // it still exists.
    engine->RemoveSystem(marker);
}

// The flag is written after the wait, through a pointer to the caller's variable, which has to
// live until the sequence has ended or been stopped.
Sequence WaitThenMark(double seconds, bool realtime, bool* done) {
    if (realtime) {
        co_await WaitRealtime(seconds);
    } else {
        co_await WaitSeconds(seconds);
    }
    *done = true;
}

class Host : public ComponentT<Host> {};

TEST_F(EngineTest, TimeScaleZeroStopsFixedStepsAndGameWaitsButNotRealtimeWaits) {
    Host* host = engine->CreateObject("host").AddComponent<Host>();
    bool gameDone = false, realDone = false;
    host->StartSequence(WaitThenMark(2.0, false, &gameDone));
    host->StartSequence(WaitThenMark(2.0, true, &realDone));
    engine->SetTimeScale(0);
    const uint64_t steps = engine->fixedStepCount();

    // 1.95 s and then 0.06 s put the 2.0 s deadline between two checks: not done at 1.95 s, done
    // by 2.01 s.
    RunFor(1.95);
    EXPECT_FALSE(realDone);
    RunFor(0.06);
    EXPECT_TRUE(realDone) << "a real-time wait ends on time at time scale 0";
    RunFor(5.0);
    EXPECT_FALSE(gameDone);
    EXPECT_EQ(engine->fixedStepCount(), steps);
    // The scale was set to 0 before the first frame, so game time has not moved at all.
    EXPECT_FLOAT_EQ(engine->time(), 0.0f);

    engine->SetTimeScale(1);
    // The game wait still has its full 2.0 s to go, since none of the real time above counted
    // towards it.
    RunFor(2.02);
    EXPECT_TRUE(gameDone);
    EXPECT_GE(engine->fixedStepCount(), steps + 100);
}

TEST_F(EngineTest, GameTimePerFrameIsCappedAndScaled) {
    struct Case {
        double frame;
        float scale;
        double expectedGame;
    };
    // The last two cases show the order: a 1.0 s frame is first cut to about 0.333 s and then
    // scaled, giving 0.667 s at scale 2. A cap applied after scaling would give 0.333 s for both.
    const Case cases[] = {{0.016, 1.0f, 0.016}, {0.016, 0.5f, 0.008}, {1.0, 1.0f, 0.3333333}, {1.0, 2.0f, 0.6666666}};
    for (const Case& c : cases) {
        engine->SetTimeScale(c.scale);
        const double before = engine->timeAsDouble();
        Step(c.frame);
        EXPECT_NEAR(engine->timeAsDouble() - before, c.expectedGame, 1e-6) << c.frame << " x " << c.scale;
        // The unscaled delta is neither capped nor scaled: a 1.0 s frame still reports 1.0 s.
        EXPECT_NEAR(engine->unscaledDeltaTime(), c.frame, 1e-6);
    }
}

// Counts after the wait, so starting it leaves the count at 0 and each frame then adds one. It has
// no end of its own and runs until stopped.
Sequence CountFrames(int* count) {
    for (;;) {
        co_await NextFrame();
        ++*count;
    }
}

TEST_F(EngineTest, StoppedSequenceNeverResumesAndStoppingAgainIsHarmless) {
    Host* host = engine->CreateObject("host").AddComponent<Host>();
    int count = 0;
    SequenceHandle h = host->StartSequence(CountFrames(&count));
    Step();
    Step();
    EXPECT_EQ(count, 2);
    host->StopSequence(h);
    // The handle reads as not running straight after the stop, with no frame in between.
    EXPECT_FALSE(engine->IsRunning(h));
    RunFor(1.0);
    EXPECT_EQ(count, 2);
    host->StopSequence(h);  // already stopped

    bool done = false;
    SequenceHandle ended = host->StartSequence(WaitThenMark(0.1, false, &done));
    RunFor(0.2);
    EXPECT_TRUE(done);
    // The ended sequence's slot may hold a new one: the old handle must not stop it.
    int other = 0;
    SequenceHandle next = host->StartSequence(CountFrames(&other));
    host->StopSequence(ended);
    Step();
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(engine->IsRunning(next));
}

class SelfStopper : public ComponentT<SelfStopper> {
public:
    // Filled in by the test after StartSequence returns. That is early enough because Run suspends
    // at its first wait before it reads the handle.
    SequenceHandle handle;
    int after = 0;
    Sequence Run() {
        co_await NextFrame();
        StopSequence(handle);  // from inside: ends at the next wait
        co_await NextFrame();
        // Reached only if the stop had no effect, so a count of 0 proves that the second wait did
        // not resume.
        ++after;
    }
};

TEST_F(EngineTest, SequenceThatStopsItselfEndsAtItsNextWait) {
    auto* s = engine->CreateObject("s").AddComponent<SelfStopper>();
    s->handle = s->StartSequence(s->Run());
    RunFor(0.5);
    EXPECT_EQ(s->after, 0);
    EXPECT_EQ(engine->RunningSequenceCount(), 0u);
}

TEST_F(EngineTest, DeactivatingOrDestroyingAnObjectEndsItsSequences) {
    struct Case {
        const char* what;
        bool destroy;
        bool child;
    };
    for (const Case c : {Case{"deactivate", false, false}, Case{"destroy", true, false},
                         Case{"deactivate parent", false, true}, Case{"destroy parent", true, true}}) {
        Object& parent = engine->CreateObject("parent");
        // With a child, the sequence sits one level below the object that is changed, so the
        // effect has to come down through the hierarchy.
        Object& o = c.child ? engine->CreateObject("child", &parent) : parent;
        Host* host = o.AddComponent<Host>();
        int count = 0;
        SequenceHandle h = host->StartSequence(CountFrames(&count));
        Step();
        ASSERT_EQ(count, 1) << c.what;
        if (c.destroy) {
            // Destruction completes at the end of a step, yet the sequence gets no further frame
            // in that step: the count below stays at 1.
            engine->Destroy(parent);
        } else {
            parent.SetActive(false);
        }
        RunFor(0.5);
        EXPECT_EQ(count, 1) << c.what;
        EXPECT_FALSE(engine->IsRunning(h)) << c.what;
        if (!c.destroy) {
            parent.SetActive(true);  // reactivation does not bring it back
            RunFor(0.2);
            EXPECT_EQ(count, 1) << c.what;
            // Clears up after the deactivated cases, so that the total of running sequences after
            // the loop covers the four cases together.
            engine->Destroy(parent);
            Step();
        }
    }
    EXPECT_EQ(engine->RunningSequenceCount(), 0u);
}

TEST_F(EngineTest, DisabledComponentGetsNoUpdatesButItsSequencesGoOn) {
    auto* r = engine->CreateObject("o").AddComponent<Recorder>([&](Recorder& x) { x.trace = &trace; });
    int count = 0;
    r->StartSequence(CountFrames(&count));
    Step();
    trace.clear();
    r->SetEnabled(false);
    RunFor(0.1);
    EXPECT_EQ(trace, (Trace{"r.OnDisable"}));
    // One count comes from the Step before disabling; the others show that the sequence went on
    // while the component got no Update.
    EXPECT_GE(count, 6);
}

TEST_F(EngineTest, DestroyTakesEffectAtTheEndOfTheStepAndHandlesGoStale) {
    Object& o = engine->CreateObject("o");
    o.AddComponent<Recorder>([&](Recorder& x) { x.trace = &trace; });
    const ObjectHandle h = o.handle();
    Step();
    trace.clear();
    engine->Destroy(o);
    EXPECT_TRUE(engine->Exists(h)) << "still there until the step ends";
    Step();
    EXPECT_FALSE(engine->Exists(h));
    EXPECT_EQ(trace, (Trace{"r.OnDisable", "r.OnDestroy"}));
    // A new object may reuse the slot; the old handle still reads as gone.
    Object& again = engine->CreateObject("again");
    // The slot index is the same for both objects, so telling the old handle from the new one
    // takes more than the index.
    EXPECT_EQ(again.handle().index, h.index);
    EXPECT_FALSE(engine->Exists(h));
    EXPECT_EQ(engine->Get(ObjectHandle{}), nullptr);
}

class Tuned : public ComponentT<Tuned> {
public:
    float speed = 1;
    std::string label = "default";
    int awakeCount = 0;
    // Copied with the other fields, it would still point into the template. RemapReferences runs
    // it through the clone map, so that it names the copy of the same component.
    Ref<Tuned> partner;
    void Awake() override { ++awakeCount; }
    void RemapReferences(const CloneMap& map) override { partner.Remap(map); }
};

TEST_F(EngineTest, CloneCopiesTemplateValuesAndDisabledTemplateClonesDisabled) {
    Object& templ = engine->CreateTemplate("Ball");
    templ.SetTag("Ball");
    templ.SetLayer(8);
    templ.localPosition = Vector3(1, 2, 3);
    auto* t = templ.AddComponent<Tuned>();
    t->speed = 7.5f;
    t->label = "fast";
    // Created under a template, the child is part of it: Instantiate copies it too, and the search
    // at the end does not find it.
    Object& child = engine->CreateObject("Trail", &templ);
    auto* childTuned = child.AddComponent<Tuned>();
    t->partner = childTuned;
    EXPECT_EQ(t->awakeCount, 0) << "a template never runs";

    Object& clone = engine->Instantiate(templ);
    auto* c = clone.GetComponent<Tuned>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->speed, 7.5f);
    EXPECT_EQ(c->label, "fast");
    // The template's count of 0 is copied and then raised once by the clone's own Awake, so 1
    // means exactly one call, made before Instantiate returned.
    EXPECT_EQ(c->awakeCount, 1) << "created inside Instantiate";
    EXPECT_EQ(clone.tag(), "Ball");
    EXPECT_EQ(clone.layer(), 8);
    EXPECT_EQ(clone.position(), Vector3(1, 2, 3));
    EXPECT_FALSE(clone.isTemplate());
    ASSERT_EQ(clone.children().size(), 1u);
    Object* cloneChild = engine->Get(clone.children()[0]);
    EXPECT_EQ(c->partner.Get(), cloneChild->GetComponent<Tuned>()) << "references inside the template follow the copy";

    templ.SetActive(false);
    Object& off = engine->Instantiate(templ);
    EXPECT_FALSE(off.activeSelf());
    EXPECT_EQ(off.GetComponent<Tuned>()->awakeCount, 0) << "created when first activated";
    off.SetActive(true);
    EXPECT_EQ(off.GetComponent<Tuned>()->awakeCount, 1);
    // Two clones with a Tuned on the parent and one on the child make 4; the template's own pair
    // is left out.
    EXPECT_EQ(engine->FindObjectsOfType<Tuned>().size(), 4u) << "templates are not found";
}

class Persistent : public ComponentT<Persistent> {
public:
    static Persistent* instance;
    int value = 0;
    void Awake() override {
        // A later copy asks for its own destruction and returns before touching instance, so the
        // first one stays in place and only that one is kept across scene loads.
        if (instance && instance != this) {
            engine().Destroy(object());
            return;
        }
        instance = this;
        engine().DontDestroyOnLoad(object());
    }
    void OnDestroy() override {
        // The check matters when a rejected copy is destroyed: clearing instance without it would
        // drop the survivor, and the next copy would take its place.
        if (instance == this) instance = nullptr;
    }
};
Persistent* Persistent::instance = nullptr;

TEST_F(EngineTest, SurvivorKeepsStateAcrossTwoSceneChangesAndASecondCopyDestroysItself) {
    int built = 0;
    auto builder = [&](Engine& e) {
        ++built;
        e.CreateObject("Manager").AddComponent<Persistent>();
        e.CreateObject("SceneThing").AddComponent<Host>();
    };
    engine->RegisterScene("A", builder);
    engine->RegisterScene("B", builder);
    engine->LoadScene("A");
    Step();
    ASSERT_NE(Persistent::instance, nullptr);
    Persistent* first = Persistent::instance;
    first->value = 42;
    for (const char* next : {"B", "A"}) {
        engine->LoadScene(next);
        Step();
        EXPECT_EQ(engine->activeSceneName(), next);
        // A second step gives the new scene's duplicate manager time to be gone before the
        // components are counted.
        Step();
        EXPECT_EQ(Persistent::instance, first);
        EXPECT_EQ(first->value, 42);
        EXPECT_EQ(engine->FindObjectsOfType<Persistent>().size(), 1u);
        EXPECT_EQ(engine->FindObjectsOfType<Host>().size(), 1u) << "the old scene's objects are gone";
    }
    // One build for the first load and two in the loop: each load runs the builder again, also for
    // scene A, which had been loaded before.
    EXPECT_EQ(built, 3);
    engine.reset();
    // Destroying the engine runs the survivor's OnDestroy, which clears the static pointer;
    // otherwise it would dangle for later tests in the same process.
    EXPECT_EQ(Persistent::instance, nullptr);
}

TEST_F(EngineTest, BackgroundLoadHoldsAtPointNineUntilActivationIsAllowed) {
    engine->RegisterScene("Target", [](Engine& e) { e.CreateObject("target"); });
    engine->backgroundLoadSeconds = 0.5;
    auto op = engine->LoadSceneAsync("Target");
    // Has to be cleared before the load finishes, or the scene would be activated without waiting.
    op->allowSceneActivation = false;
    Step();
    EXPECT_GT(op->progress, 0.0f);
    EXPECT_LT(op->progress, 0.9f);
    // Four times the configured 0.5 s, so the loading part is over and the missing permission is
    // what keeps progress at 0.9.
    RunFor(2.0);
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(engine->FindObject("target"), nullptr);
    op->allowSceneActivation = true;
    Step();
    EXPECT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_EQ(engine->activeSceneName(), "Target");
    EXPECT_NE(engine->FindObject("target"), nullptr);
}

TEST_F(EngineTest, SceneObjectsAllExistBeforeAnyCreationHandlerRuns) {
    struct Finder : ComponentT<Finder> {
        bool sawOther = false;
        // Looks for an object that the builder creates after this component. Outside a scene build
        // AddComponent runs Awake at once, which here would come too early to find it.
        void Awake() override { sawOther = engine().FindObject("second") != nullptr; }
    };
    Finder* finder = nullptr;
    engine->RegisterScene("S", [&](Engine& e) {
        finder = e.CreateObject("first").AddComponent<Finder>();
        e.CreateObject("second");
    });
    engine->LoadScene("S");
    Step();
    ASSERT_NE(finder, nullptr);
    EXPECT_TRUE(finder->sawOther);
}

TEST_F(EngineTest, DelayedCallsByNameRunOnGameTimeAndCanBeCancelled) {
    Host* host = engine->CreateObject("host").AddComponent<Host>();
    int a = 0, b = 0;
    host->Invoke("A", 0.5f, [&] { ++a; });
    host->Invoke("B", 0.5f, [&] { ++b; });
    EXPECT_TRUE(host->IsInvoking("A"));
    host->CancelInvoke("B");
    EXPECT_FALSE(host->IsInvoking("B"));
    // Game time is 0.45 s here and stands still for the next 2 s; the last 0.1 s brings it to 0.55
    // s, past the 0.5 s delay.
    RunFor(0.45);
    EXPECT_EQ(a, 0);
    engine->SetTimeScale(0);
    RunFor(2.0);
    EXPECT_EQ(a, 0) << "game time does not pass at time scale 0";
    engine->SetTimeScale(1);
    RunFor(0.1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_FALSE(host->IsInvoking("A"));
}

Sequence Parent(Trace* trace) {
    trace->push_back("parent start");
    // The child starts at once and runs to its own wait, and the parent goes on when the child has
    // ended. The test sees both end in one Step, with no extra frame for the hand-over.
    co_await [](Trace* t) -> Sequence {
        t->push_back("child start");
        co_await NextFrame();
        t->push_back("child end");
    }(trace);
    trace->push_back("parent end");
}

TEST_F(EngineTest, AwaitingASequenceRunsItToItsEnd) {
    Host* host = engine->CreateObject("host").AddComponent<Host>();
    host->StartSequence(Parent(&trace));
    EXPECT_EQ(trace, (Trace{"parent start", "child start"}));
    Step();
    EXPECT_EQ(trace, (Trace{"parent start", "child start", "child end", "parent end"}));
    EXPECT_EQ(engine->RunningSequenceCount(), 0u);
}

TEST_F(EngineTest, QuitNotifiesEveryComponentOnce) {
    struct Quitter : ComponentT<Quitter> {
        int quits = 0;
        void OnApplicationQuit() override { ++quits; }
    };
    auto* a = engine->CreateObject("a").AddComponent<Quitter>();
    auto* b = engine->CreateObject("b").AddComponent<Quitter>();
    engine->Quit();
    // The second call must not notify again: both counts stay at 1.
    engine->Quit();
    EXPECT_EQ(a->quits, 1);
    EXPECT_EQ(b->quits, 1);
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(EngineTest, FindByTypeWalksTheHierarchyInOrder) {
    Object& a = engine->CreateObject("a");
    Object& b = engine->CreateObject("b");
    Object& a1 = engine->CreateObject("a1", &a);
    Host* hb = b.AddComponent<Host>();
    Host* ha1 = a1.AddComponent<Host>();
    // Host was added to b before a1, and b is older than a1, so neither creation order nor
    // component order would give this result; a depth-first walk from the top does.
    EXPECT_EQ(engine->FindObjectOfType<Host>(), ha1) << "a's child comes before b";
    EXPECT_EQ(engine->FindFirstOfType<Host>([&](const Host& h) { return &h != ha1; }), hb);
    EXPECT_EQ(engine->FindFirstOfType<Host>([](const Host&) { return false; }), nullptr);
    a.SetActive(false);
    // a1's own flag is still on; it is passed over because its parent is inactive. The true in the
    // next call includes inactive objects.
    EXPECT_EQ(engine->FindObjectOfType<Host>(), hb);
    EXPECT_EQ(engine->FindObjectOfType<Host>(true), ha1);
}

TEST_F(EngineTest, WorldTransformFollowsParents) {
    Object& parent = engine->CreateObject("p");
    parent.localPosition = Vector3(10, 0, 0);
    parent.localRotation = Quaternion::Euler(0, 90, 0);
    Object& child = engine->CreateObject("c", &parent);
    child.localPosition = Vector3(0, 0, 1);
    // Turning 90° about y takes +z to +x in a left-handed frame.
    EXPECT_EQ(child.position(), Vector3(11, 0, 0));
    child.SetPosition(Vector3(10, 5, 0));
    // The world offset from the parent is (0, 5, 0). It lies along the axis of the parent's
    // rotation, so turning it into local space leaves it unchanged.
    EXPECT_EQ(child.localPosition, Vector3(0, 5, 0));
    child.SetParent(nullptr);
    // Detaching keeps the world position, so the local position has to be rewritten from (0, 5, 0)
    // to (10, 5, 0).
    EXPECT_EQ(child.position(), Vector3(10, 5, 0));
}

// Every object's active state against the one read by walking up its parents, after each change
// of flags and places; and what the disable handlers see while a subtree goes inactive.
bool WalkedActive(const Object& o) {
    // Uses nothing but each object's own flag and its parent, so it does not depend on the
    // activeInHierarchy value it is compared with.
    for (const Object* p = &o; p; p = p->parent()) {
        if (!p->activeSelf()) return false;
    }
    return true;
}

class SeesItself : public ComponentT<SeesItself> {
public:
    std::vector<bool>* seen = nullptr;
    void OnDisable() override {
        if (seen) seen->push_back(object().activeInHierarchy());
    }
};

TEST_F(EngineTest, ActiveStateFollowsEveryChangeOfFlagsAndParents) {
    Object& root = engine->CreateObject("root");
    Object& mid = engine->CreateObject("mid", &root);
    Object& leaf = engine->CreateObject("leaf", &mid);
    Object& other = engine->CreateObject("other");
    Object& templ = engine->CreateTemplate("templ");
    Object& templChild = engine->CreateObject("templChild", &templ);
    std::vector<Object*> all{&root, &mid, &leaf, &other, &templ, &templChild};
    // The steps build on one another, so their order matters. For example, moving mid under the
    // inactive other turns mid and leaf inactive without touching their flags, and switching other
    // on brings both back.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"mid off", [&] { mid.SetActive(false); }},
        {"leaf off under an inactive parent", [&] { leaf.SetActive(false); }},
        {"mid on, leaf stays off", [&] { mid.SetActive(true); }},
        {"leaf on", [&] { leaf.SetActive(true); }},
        {"other off", [&] { other.SetActive(false); }},
        {"mid moved under inactive other", [&] { mid.SetParent(&other); }},
        {"other on", [&] { other.SetActive(true); }},
        {"root off, leaf moved under it",
         [&] {
             root.SetActive(false);
             leaf.SetParent(&root);
         }},
        {"leaf back to the top", [&] { leaf.SetParent(nullptr); }},
        {"template child off", [&] { templChild.SetActive(false); }},
        {"clone of the template, under inactive root",
         [&] {
             // The clone has its own flag on but starts inactive under root. Its child was copied
             // switched off, so when root comes on in the next step the clone turns active and the
             // child does not.
             Object& clone = engine->Instantiate(templ, &root);
             all.push_back(&clone);
             all.push_back(engine->Get(clone.children()[0]));
         }},
        {"root on", [&] { root.SetActive(true); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        // The clone step adds to this list, so the walk over it starts after the change is
        // complete; growing the vector during the walk would invalidate its iterators.
        for (const Object* o : all) EXPECT_EQ(o->activeInHierarchy(), WalkedActive(*o)) << name << ": " << o->name();
    }

    // Going inactive, the subtree's handlers still find it active; afterwards it reads inactive.
    std::vector<bool> seen;
    Object& top = engine->CreateObject("top");
    Object& below = engine->CreateObject("below", &top);
    top.AddComponent<SeesItself>([&](SeesItself& c) { c.seen = &seen; });
    below.AddComponent<SeesItself>([&](SeesItself& c) { c.seen = &seen; });
    top.SetActive(false);
    // One entry from top and one from below: the state changes for the whole subtree after both
    // handlers have run, not object by object.
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(below.activeInHierarchy());
}

// Most components have no per-frame handler; dropping them from the frame must not cost the
// ones that have one a single call, whichever other handlers they leave at the default.
class UpdatesOnly : public ComponentT<UpdatesOnly> {
public:
    int updates = 0;
    void Update() override { ++updates; }
};
class LateOnly : public ComponentT<LateOnly> {
public:
    int lates = 0;
    void LateUpdate() override { ++lates; }
};

TEST_F(EngineTest, PerFrameHandlersRunEveryFrameBesideComponentsWithout) {
    Object& o = engine->CreateObject("o");
    // Host has no per-frame handler and shares the object with UpdatesOnly, so dropping one
    // component must not drop its neighbour.
    o.AddComponent<Host>();
    auto* update = o.AddComponent<UpdatesOnly>();
    engine->CreateObject("quiet").AddComponent<Host>();
    auto* late = engine->CreateObject("late").AddComponent<LateOnly>();
    engine->CreateObject("r").AddComponent<Recorder>([&](Recorder& x) { x.trace = &trace; });
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) Step();
    EXPECT_EQ(update->updates, kFrames);
    EXPECT_EQ(late->lates, kFrames);
    // Disabled and enabled again, or its object switched off and on: it comes back.
    update->SetEnabled(false);
    late->object().SetActive(false);
    Step();
    update->SetEnabled(true);
    late->object().SetActive(true);
    Step();
    // The frame spent switched off adds nothing and the one after it adds one. A component put
    // back twice would show kFrames + 2.
    EXPECT_EQ(update->updates, kFrames + 1);
    EXPECT_EQ(late->lates, kFrames + 1);
    // A component destroyed between others leaves the rest in their order.
    engine->Destroy(o);
    trace.clear();
    Step();
    // Exactly one call: the recorder is neither skipped nor run twice in the very step that
    // removes the components ahead of it.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "r.Update"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "r.LateUpdate"), 1);
}

// Each run of the game starts its shared generator afresh: the first nickname and the first room
// code a new player draws come from it, and two players must not all draw the same ones. On a
// virtual clock (tests, screenshots) the draws stay the same from run to run.
TEST(EngineRandomTest, RunsOnTheSystemClockDrawDifferentlyAndVirtualClocksAlike) {
    const auto firstDraws = [](Clock* clock) {
        Engine engine(clock);
        std::vector<int> draws;
        draws.reserve(4);
        // Four draws from about 10,000 values make a chance match between two differently seeded
        // runs about 1 in 10^16, so the inequality below does not fail by luck.
        for (int i = 0; i < 4; ++i) draws.push_back(engine.random().Range(0, 10000));
        return draws;
    };
    EXPECT_NE(firstDraws(nullptr), firstDraws(nullptr));
    VirtualClock a, b;
    // Two separate clocks, both fresh, so the equal draws come from equal starting states and not
    // from a shared object.
    EXPECT_EQ(firstDraws(&a), firstDraws(&b));
}

}  // namespace
}  // namespace swerve::test
