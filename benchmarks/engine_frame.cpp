// One engine frame with 100 objects (each with an updating component) and 20 running sequences
// of mixed waits. Reports ns per frame and heap allocations per frame after warm-up (must be 0).
#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"
#include "support/HeapCounter.h"

namespace {

using namespace swerve;

class Spinner : public ComponentT<Spinner> {
public:
    float angle = 0;
    void Update() override { angle += engine().deltaTime() * 90.0f; }
    void FixedUpdate() override { object().localPosition.x += 0.001f; }
};

class Sequencer : public ComponentT<Sequencer> {
public:
    int ticks = 0;
    Sequence Loop(int kind) {
        for (;;) {
            switch (kind % 4) {
                case 0: co_await NextFrame(); break;
                case 1: co_await WaitSeconds(0.05); break;
                case 2: co_await WaitRealtime(0.1); break;
                default: co_await NextFixedStep(); break;
            }
            ++ticks;
        }
    }
};

void BM_EngineFrame(benchmark::State& state) {
    VirtualClock clock;
    Engine engine(&clock);
    for (int i = 0; i < 100; ++i) engine.CreateObject("o").AddComponent<Spinner>();
    auto* seq = engine.CreateObject("sequencer").AddComponent<Sequencer>();
    for (int i = 0; i < 20; ++i) seq->StartSequence(seq->Loop(i));
    // Warm up: first-frame handlers, buffers grown to their steady size.
    for (int i = 0; i < 120; ++i) {
        clock.Advance(1.0 / 60.0);
        engine.Frame();
    }
    const long long before = test::HeapAllocations();
    long long frames = 0;
    for (auto _ : state) {
        clock.Advance(1.0 / 60.0);
        engine.Frame();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(test::HeapAllocations() - before) / double(frames);
    state.counters["sequences"] = double(engine.RunningSequenceCount());
}
BENCHMARK(BM_EngineFrame);

}  // namespace

BENCHMARK_MAIN();
