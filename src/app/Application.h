// Application: puts a run together. It finds the resources and the data folder, opens the
// preference store and the local services, creates the engine with the game's scenes and runs the
// frame loop until the game quits. With a window (the default unless --headless or --frames) it
// also opens the window, its renderer, sound, input and device, draws every frame and paces the
// loop to the engine's target frame rate. --lang and --panel are carried out in the first lobby of
// the run, as the player would (see LobbyStartChoices in Application.cpp).
#pragma once

#include <functional>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/AppOptions.h"
#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/prefs/DataDirLock.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"
#include "platform/services/Analytics.h"
#include "platform/services/CloudSetup.h"
#include "scenes/ShippedTables.h"

namespace swerve {

class Screen;
class SdlWindow;
class GlesRenderer;
class SdlWindowBackends;
class LobbyStartChoices;

class Application {
public:
    // Throws std::runtime_error with a message for the player when the resources or the data
    // folder can't be found or made, or the window can't be opened; DataDirInUse when another
    // game runs on the same data folder; BadTableError (before any window opens) when a shipped
    // table is faulty.
    Application(const AppOptions& options, const char* argv0);
    ~Application();

    // Runs until the quit notification (or the given number of headless frames, the screenshot,
    // the benchmark); returns the exit code.
    int Run();

    Engine& engine() { return *engine_; }
    // Called before every frame of the window's loop (a simulated player's pointer events).
    void SetFrameHook(std::function<void(Engine&)> hook) { frameHook_ = std::move(hook); }

private:
    std::function<void(Engine&)> frameHook_;
    int RunHeadless();
    int RunWindow();
    // One frame of the window loop; false once the run is over.
    void StartWindowRun();
    bool WindowFrame();
#ifdef __EMSCRIPTEN__
    int RunInBrowser();
#endif
    // The Screen and the cameras' 9:16 viewports follow the window's drawable size.
    void FollowWindowSize();
    // Writes the preference store could not make yet (read-only folder, full disk).
    void RetryPendingWrites(int64_t frame);
    bool SaveScreenshot(const std::filesystem::path& file);

    AppOptions options_;
    std::filesystem::path dataDir_;
    // Held for the run, before and after everything that writes to the folder.
    std::unique_ptr<DataDirLock> dataDirLock_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<LocalAnalytics> analytics_;
    // After the engine is gone: its components' requests finish on the worker first.
    std::unique_ptr<cloud::CloudSetup> cloud_;
    std::unique_ptr<VirtualClock> virtualClock_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<SdlWindow> window_;
    std::unique_ptr<GlesRenderer> renderer_;
    std::unique_ptr<SdlWindowBackends> backends_;
    std::unique_ptr<Engine> engine_;
    // --lang and --panel, made in the first lobby; none without them.
    std::unique_ptr<LobbyStartChoices> startChoices_;
    struct WindowRun {
        int64_t frame = 0;
        int64_t screenshotFrames = 1;
        double nextFrame = 0;
        std::vector<double> frameMs;
        int exitCode = 0;
    };
    WindowRun windowRun_;
};

// Stops the frame loop at the end of the current frame, with the quit notification (Ctrl-C).
void RequestQuit();

}  // namespace swerve
