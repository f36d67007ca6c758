// A rally of the real match scene driven by the tracker bot: one fixed step of the match
// (physics and game logic) in ns, and heap allocations per frame during the rally (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "FingerBot.h"
#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "platform/audio/RecordingAudioBackend.h"
#include "platform/resources/Resources.h"
#include "racket/RacketCtrl.h"
#include "run/GameManager.h"
#include "scenes/Scenes.h"
#include "support/HeapCounter.h"

namespace {

using namespace swerve;

struct Rally {
    VirtualClock clock;
    Resources resources{Resources::FindRoot(std::nullopt, "")};
    RecordingAudioBackend audio;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(&clock);
    std::unique_ptr<FingerBot> bot = FingerBot::Make("tracker");

    Rally() {
        engine->Provide<IAudioBackend>(&audio);
        audio.plays.reserve(1 << 20);
        engine->SetResources(&resources);
        engine->random().InitState(77);
        RegisterScenes(*engine);
        engine->LoadScene(GameManager::SCENE_MULTI);
        Frame();
    }
    ~Rally() { engine.reset(); }
    void Frame() {
        bot->Frame(*engine);
        clock.Advance(1.0 / 60.0);
        engine->Frame();
    }
    // Runs until a ball is in play and the player controls the racket.
    bool InRally() {
        // After a match, straight into the next one.
        if (engine->activeSceneName() == GameManager::SCENE_LOBBY) engine->LoadScene(GameManager::SCENE_MULTI);
        GameCtrl* g = engine->FindObjectOfType<GameCtrl>();
        return g && g->NowBall() && g->MyRacket()->ControlFlag() && engine->timeScale() == 1.0f;
    }
};

void BM_MatchFrameDuringRally(benchmark::State& state) {
    Rally rally;
    // Warm up over a few matches: buffers and coroutine frame lists reach their steady size.
    for (int i = 0; i < 20000; ++i) {
        while (!rally.InRally()) rally.Frame();
        rally.Frame();
    }
    long long frames = 0, allocations = 0, steps = 0, pointFrames = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        while (!rally.InRally()) rally.Frame();
        state.ResumeTiming();
        const long long before = test::HeapAllocations();
        const uint64_t stepsBefore = rally.engine->fixedStepCount();
        const auto t0 = std::chrono::steady_clock::now();
        rally.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        steps += static_cast<long long>(rally.engine->fixedStepCount() - stepsBefore);
        // A frame that decides a point ends the rally (and may record the match): not counted.
        if (rally.engine->timeScale() == 0.0f) {
            ++pointFrames;
            continue;
        }
        allocations += test::HeapAllocations() - before;
        ++frames;
    }
    state.counters["point_frames"] = double(pointFrames);
    state.counters["allocs_per_frame"] = double(allocations) / double(frames);
    state.counters["ns_per_fixed_step"] = steps ? seconds * 1e9 / double(steps) : 0;
}
BENCHMARK(BM_MatchFrameDuringRally)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
