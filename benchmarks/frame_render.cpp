// Whole frames of a rally and of the lobby drawn by the GL ES 3 renderer into a 1080 x 1920
// offscreen window (Mesa's software renderer here): the median frame time, game and drawing
// together up to the GPU being done (a frame at 60 Hz has 16.7 ms), and for the rally heap
// allocations per frame (must be 0). Run with SDL_VIDEODRIVER=offscreen.
//
// Allocations are counted at operator new, i.e. in our code and the C++ libraries; what the GL
// driver and SDL take with malloc inside their own calls is theirs and not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FingerBot.h"
#include "match/GameCtrl.h"
#include "platform/audio/RecordingAudioBackend.h"
#include "platform/render/RenderSystem.h"
#include "platform/resources/Resources.h"
#include "platform/sdl/GlesRenderer.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/ui/Screen.h"
#include "racket/RacketCtrl.h"
#include "run/GameManager.h"
#include "scenes/Scenes.h"
#include "support/HeapCounter.h"

namespace {

using namespace swerve;

struct DrawnRally {
    VirtualClock clock;
    Resources resources{Resources::FindRoot(std::nullopt, "")};
    RecordingAudioBackend audio;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<GlesRenderer> renderer;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<FingerBot> bot = FingerBot::Make("tracker");
    std::string error;

    explicit DrawnRally(const char* firstScene = GameManager::SCENE_MULTI, int width = 1080, int height = 1920)
        : scene(firstScene) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WindowSettings settings;
        settings.width = width;
        settings.height = height;
        window = SdlWindow::Open(settings, error);
        if (window) renderer = GlesRenderer::Create(error);
        if (!renderer) return;
        int w = 0, h = 0;
        window->DrawableSize(w, h);
        screen = std::make_unique<Screen>(w, h);
        engine = std::make_unique<Engine>(&clock);
        engine->Provide<IAudioBackend>(&audio);
        audio.plays.reserve(1 << 20);
        engine->SetResources(&resources);
        engine->random().InitState(77);
        engine->System<RenderSystem>().SetRenderer(renderer.get());
        RegisterScenes(*engine);
        engine->LoadScene(scene);
        Frame();
    }
    const char* scene;
    ~DrawnRally() {
        engine.reset();
        renderer.reset();
        window.reset();
    }
    void Frame() {
        bot->Frame(*engine);
        clock.Advance(1.0 / 60.0);
        engine->Frame();
        window->Present();
        renderer->Finish();
    }
    bool InRally() {
        if (engine->activeSceneName() == GameManager::SCENE_LOBBY) engine->LoadScene(GameManager::SCENE_MULTI);
        GameCtrl* g = engine->FindObjectOfType<GameCtrl>();
        return g && g->NowBall() && g->MyRacket()->ControlFlag() && engine->timeScale() == 1.0f;
    }
};

void BM_DrawnFrameDuringRally(benchmark::State& state) {
    DrawnRally rally;
    if (!rally.renderer) {
        state.SkipWithError(("no GL ES 3 context: " + rally.error).c_str());
        return;
    }
    // Warm up over a whole match or two: glyphs, sprites, buffers and pools reach their size.
    for (int i = 0; i < 3000; ++i) {
        while (!rally.InRally()) rally.Frame();
        rally.Frame();
    }
    std::vector<double> ms;
    ms.reserve(size_t(state.max_iterations));
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        while (!rally.InRally()) rally.Frame();
        state.ResumeTiming();
        const long long before = test::HeapAllocations();
        const auto t0 = std::chrono::steady_clock::now();
        rally.Frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        allocations += test::HeapAllocations() - before;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["allocs_per_frame"] = double(allocations) / double(ms.size());
}
BENCHMARK(BM_DrawnFrameDuringRally)->Iterations(1200)->Unit(benchmark::kMillisecond);

// The lobby as a player opening the game sees it, and with the language panel over it.
void BM_DrawnLobbyFrame(benchmark::State& state) {
    DrawnRally lobby(GameManager::SCENE_LOBBY);
    if (!lobby.renderer) {
        state.SkipWithError(("no GL ES 3 context: " + lobby.error).c_str());
        return;
    }
    for (int i = 0; i < 120; ++i) lobby.Frame();  // glyphs, sprites and buffers reach their size
    if (state.range(0) == 0) {
        // A first run opens the language panel; close it, as its OK button would.
        if (Object* panel = lobby.engine->FindObject("LanguagePanel")) panel->SetActive(false);
        for (int i = 0; i < 30; ++i) lobby.Frame();
    }
    std::vector<double> ms;
    ms.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        lobby.Frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}
BENCHMARK(BM_DrawnLobbyFrame)->Arg(0)->Arg(1)->ArgName("languagePanel")->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
