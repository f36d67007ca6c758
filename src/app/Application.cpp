#include "app/Application.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "app/GameManager.h"
#include "platform/core/Log.h"
#include "platform/prefs/DataDir.h"
#include "scenes/Scenes.h"

namespace swerve {

namespace {
std::atomic<bool> g_quitRequested{false};
extern "C" void OnSignal(int) { g_quitRequested = true; }
}  // namespace

void RequestQuit() { g_quitRequested = true; }

Application::Application(const AppOptions& options, const char* argv0) : options_(options) {
    resources_ = std::make_unique<Resources>(Resources::FindRoot(options.resources, argv0));
    const auto dataDir = DataDir::Resolve(options.dataDir);
    prefs_ = std::make_unique<PrefStore>(PrefStore::Open(dataDir));
    analytics_ = std::make_unique<LocalAnalytics>(dataDir / "events.jsonl");
    // Headless runs are measured in frames of 1/60 s, as fast as the machine goes.
    if (options.headless || options.frames >= 0) virtualClock_ = std::make_unique<VirtualClock>();
    engine_ = std::make_unique<Engine>(virtualClock_.get());
    engine_->SetPrefs(prefs_.get());
    engine_->SetResources(resources_.get());
    engine_->services.analytics = analytics_.get();
    if (options.seed) engine_->random().InitState(*options.seed);
    RegisterScenes(*engine_);
}

Application::~Application() {
    engine_.reset();  // destroy handlers may still write preferences
}

int Application::Run() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    engine_->LoadScene(options_.scene == "game" ? GameManager::SCENE_MULTI : GameManager::SCENE_LOBBY);
    int64_t frame = 0;
    double nextFrame = engine_->clock().Now();
    while (!engine_->quitRequested()) {
        if (virtualClock_) {
            virtualClock_->Advance(1.0 / 60.0);
        } else {
            // Paced to the target frame rate; a late frame doesn't make the next ones hurry.
            const double period = 1.0 / std::max(1, engine_->targetFrameRate);
            nextFrame = std::max(nextFrame + period, engine_->clock().Now());
            std::this_thread::sleep_for(std::chrono::duration<double>(nextFrame - engine_->clock().Now()));
        }
        engine_->Frame();
        ++frame;
        if (g_quitRequested || (options_.frames >= 0 && frame >= options_.frames)) engine_->Quit();
    }
    return 0;
}

}  // namespace swerve
