#include "app/Application.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/GameManager.h"
#include "match/StageSizeBuilder.h"
#include "platform/core/Log.h"
#include "platform/prefs/DataDir.h"
#include "platform/render/Camera.h"
#include "platform/render/PixelImage.h"
#include "platform/render/RenderSystem.h"
#include "platform/sdl/GlesRenderer.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/SdlWindowBackends.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Screen.h"
#include "scenes/Scenes.h"

namespace swerve {

namespace {
std::atomic<bool> g_quitRequested{false};
extern "C" void OnSignal(int) { g_quitRequested = true; }

constexpr double FIXED_FRAME = 1.0 / 60.0;

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}
}  // namespace

void RequestQuit() { g_quitRequested = true; }

Application::Application(const AppOptions& options, const char* argv0) : options_(options) {
    resources_ = std::make_unique<Resources>(Resources::FindRoot(options.resources, argv0));
    dataDir_ = DataDir::Resolve(options.dataDir);
    prefs_ = std::make_unique<PrefStore>(PrefStore::Open(dataDir_));
    analytics_ = std::make_unique<LocalAnalytics>(dataDir_ / "events.jsonl");
    // Headless runs are measured in frames of 1/60 s, as fast as the machine goes; so are the
    // screenshot and benchmark runs, so that they show the same frames every time.
    if (options.runsHeadless() || options.screenshot || options.benchmarkFrames >= 0) {
        virtualClock_ = std::make_unique<VirtualClock>();
    }
    if (!options.runsHeadless()) {
        WindowSettings settings;
        settings.width = options.windowWidth;
        settings.height = options.windowHeight;
        settings.fullscreen = options.fullscreen;
        std::string error;
        window_ = SdlWindow::Open(settings, error);
        if (window_) renderer_ = GlesRenderer::Create(error);
        if (!window_ || !renderer_) {
            renderer_.reset();
            window_.reset();
            throw std::runtime_error("could not open the window: " + error +
                                     " (with no display, set SDL_VIDEODRIVER=offscreen, or run with --headless)");
        }
        int w = 0, h = 0;
        window_->DrawableSize(w, h);
        // Before the first scene is built: the cameras fit their viewport to it when created.
        screen_ = std::make_unique<Screen>(w, h);
        backends_ = std::make_unique<SdlWindowBackends>(resources_->Root());
    }
    engine_ = std::make_unique<Engine>(virtualClock_.get());
    engine_->SetPrefs(prefs_.get());
    engine_->SetResources(resources_.get());
    engine_->services.analytics = analytics_.get();
    if (options.seed) engine_->random().InitState(*options.seed);
    if (renderer_) engine_->System<RenderSystem>().SetRenderer(renderer_.get());
    RegisterScenes(*engine_);
}

Application::~Application() {
    engine_.reset();  // destroy handlers may still write preferences
    backends_.reset();
    renderer_.reset();  // needs the window's GL context
    window_.reset();
}

int Application::Run() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    engine_->LoadScene(options_.firstScene() == "game" ? GameManager::SCENE_MULTI : GameManager::SCENE_LOBBY);
    return window_ ? RunWindow() : RunHeadless();
}

int Application::RunHeadless() {
    int64_t frame = 0;
    while (!engine_->quitRequested()) {
        virtualClock_->Advance(FIXED_FRAME);
        engine_->Frame();
        ++frame;
        if (g_quitRequested || (options_.frames >= 0 && frame >= options_.frames)) engine_->Quit();
    }
    return 0;
}

int Application::RunWindow() {
    const bool screenshotRun = options_.screenshot.has_value();
    const bool benchmarkRun = options_.benchmarkFrames >= 0;
    // At least one frame, so that a screenshot after 0 seconds shows the first picture.
    const int64_t screenshotFrames = std::max<int64_t>(1, std::llround(options_.screenshotAfter / FIXED_FRAME));
    std::vector<double> frameMs;
    if (benchmarkRun) frameMs.reserve(size_t(options_.benchmarkFrames));
    int exitCode = 0;
    int64_t frame = 0;
    double nextFrame = engine_->clock().Now();
    while (!engine_->quitRequested()) {
        const auto t0 = std::chrono::steady_clock::now();
        // A screenshot or benchmark run shows the same frames every time: real input is dropped.
        const WindowEvents events = window_->PumpEvents(virtualClock_ ? nullptr : EventSystem::current());
        if (events.resized) FollowWindowSize();
        if (virtualClock_) {
            virtualClock_->Advance(FIXED_FRAME);
        } else if (!window_->vsyncActive()) {
            // Paced to the target frame rate; a late frame doesn't make the next ones hurry.
            const double period = 1.0 / std::max(1, engine_->targetFrameRate);
            nextFrame = std::max(nextFrame + period, engine_->clock().Now());
            std::this_thread::sleep_for(std::chrono::duration<double>(nextFrame - engine_->clock().Now()));
        }
        engine_->Frame();
        window_->Present();
        ++frame;
        if (benchmarkRun) {
            renderer_->Finish();
            frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        if (events.screenshot) SaveScreenshot(dataDir_ / "screenshots" / ("swerve-" + TimeStamp() + ".png"));
        if (screenshotRun && frame >= screenshotFrames) {
            exitCode = SaveScreenshot(*options_.screenshot) ? 0 : 1;
            engine_->Quit();
        } else if (benchmarkRun && frame >= options_.benchmarkFrames) {
            std::vector<double> sorted = frameMs;
            std::sort(sorted.begin(), sorted.end());
            int w = 0, h = 0;
            window_->DrawableSize(w, h);
            std::printf("frames %lld at %d x %d: median %.2f ms, 90th percentile %.2f ms, slowest %.2f ms\n",
                        static_cast<long long>(sorted.size()), w, h, sorted[sorted.size() / 2],
                        sorted[sorted.size() * 9 / 10], sorted.back());
            engine_->Quit();
        } else if (g_quitRequested || events.quit) {
            engine_->Quit();
        }
    }
    return exitCode;
}

void Application::FollowWindowSize() {
    int w = 0, h = 0;
    window_->DrawableSize(w, h);
    if (w == screen_->width() && h == screen_->height()) return;
    screen_->SetResolution(w, h);
    // The cameras fitted their viewport to the old size when they were made; fit them again from
    // the full screen they start with.
    for (Camera* camera : Camera::EnabledCameras()) {
        if (&camera->engine() != engine_.get() || !camera->object().GetComponent<CameraResolution>()) continue;
        camera->rect = CameraResolution::Fit(ViewportRect{}, float(screen_->width()), float(screen_->height()));
    }
}

bool Application::SaveScreenshot(const std::filesystem::path& file) {
    PixelImage picture;
    if (!renderer_->Capture(picture) || !picture.WritePng(file)) {
        std::fprintf(stderr, "swerve: the screenshot could not be written to %s\n", file.string().c_str());
        return false;
    }
    Log::Line(LogLevel::Info, "Screenshot of ", picture.width, " x ", picture.height, " saved to ", file.string());
    return true;
}

}  // namespace swerve
