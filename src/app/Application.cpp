#include "app/Application.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "locale/LanguageSetting.h"
#include "locale/LanguageToggle.h"
#include "match/CameraResolution.h"
#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/RoomClient.h"
#include "platform/net/WebSocketTransport.h"
#include "platform/prefs/DataDir.h"
#include "platform/render/Camera.h"
#include "platform/render/PixelImage.h"
#include "platform/render/RenderSystem.h"
#include "platform/sdl/GlesRenderer.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/SdlWindowBackends.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toggle.h"
#include "protocol/GameCallTable.h"
#include "run/GameManager.h"
#include "run/OptionManager.h"
#include "scenes/Scenes.h"
#include "scenes/ShippedTables.h"
#include "ui/LobbyUICtrl.h"
#include "ui/ScreenshotNotice.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "app/BrowserPage.h"
#include "app/BrowserProbes.h"
#endif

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

// ---- --lang and --panel ---------------------------------------------------------------------

// Carries out --lang and --panel in the input phase of the first frame a lobby runs, where a
// player's tap would land: the lobby's components have started by then (a first run's language
// panel is open, the stored language applied), and what happens here is drawn in the same frame.
// It waits for whichever lobby comes first, so with --scene game for the one after the match.
class LobbyStartChoices final : public EngineSystem {
public:
    LobbyStartChoices(Engine& engine, const AppOptions& options)
        : engine_(engine), language_(options.language), panel_(options.panel) {}

    bool failed() const { return failed_; }

    void ProcessInput() override {
        // The name first: no walk of the scene on every frame of a match.
        if (done_ || engine_.activeSceneName() != GameManager::SCENE_LOBBY) return;
        LobbyUICtrl* lobby = engine_.FindObjectOfType<LobbyUICtrl>();
        if (!lobby) return;
        done_ = true;
        Object* languagePanel = engine_.Get(lobby->selectLangObj);
        if (language_ && !ChooseLanguage(languagePanel, *language_)) return;
        // The player gets past a first run's language panel with its OK button, which hides it.
        if (languagePanel) languagePanel->SetActive(false);
        if (panel_ == "options") OpenPanel("OptionBtn", "OptionPanel");
        // Creates a private room on the room server; its code panel shows once the room exists.
        if (panel_ == "room-code") Press("CreateRoomBtn");
    }

private:
    // As in the language panel: open it (toggles only follow their group while shown), switch
    // the language's toggle on, which the lobby's binding applies and stores. The toggle of the
    // stored language is on already, and the lobby has applied that language when it started.
    bool ChooseLanguage(Object* panel, LanguageByComp language) {
        Toggle* toggle = nullptr;
        for (LanguageToggle* marker : engine_.FindObjectsOfType<LanguageToggle>(true)) {
            if (marker->language == language) toggle = marker->object().GetComponent<Toggle>();
        }
        const std::string code(LanguageSetting::ColumnName(language));
        if (!panel || !toggle) return Fail("--lang: the lobby has no language panel with a toggle for " + code);
        panel->SetActive(true);
        toggle->SetIsOn(true);
        if (engine_.prefs().GetInt(GameManager::SAVESTR_LANGUAGE, 0) != static_cast<int>(language)) {
            return Fail("--lang: " + code + " could not be applied (the text table's error is logged above)");
        }
        return true;
    }

    // As a tap on the button would; the button is known by its name in the lobby.
    void OpenPanel(const char* buttonName, const char* panelName) {
        Object* object = engine_.FindObject(buttonName);
        Button* button = object ? object->GetComponent<Button>() : nullptr;
        if (!button) {
            Fail(std::string("--panel: the lobby shows no button ") + buttonName);
            return;
        }
        button->onClick.Invoke();
        if (!engine_.FindObject(panelName)) Fail(std::string("--panel: ") + buttonName + " did not open " + panelName);
    }

    void Press(const char* buttonName) {
        for (Button* button : engine_.FindObjectsOfType<Button>(true)) {
            if (button->object().name() == buttonName) {
                button->onClick.Invoke();
                return;
            }
        }
        Fail(std::string("--panel: the lobby has no button ") + buttonName);
    }

    bool Fail(const std::string& message) {
        Log::Line(LogLevel::Error, message);
        failed_ = true;
        engine_.Quit();
        return false;
    }

    Engine& engine_;
    std::optional<LanguageByComp> language_;
    std::string panel_;
    bool done_ = false;
    bool failed_ = false;
};

Application::Application(const AppOptions& options, const char* argv0) : options_(options) {
    try {
        resources_ = std::make_unique<Resources>(Resources::FindRoot(options.resources, argv0));
        dataDir_ = DataDir::Resolve(options.dataDir);
    } catch (const std::exception& e) {
        throw UsageError(e.what());
    }
    CheckShippedTables(*resources_);
    dataDirLock_ = std::make_unique<DataDirLock>(DataDirLock::Acquire(dataDir_));
    prefs_ = std::make_unique<PrefStore>(PrefStore::Open(dataDir_));
    analytics_ = std::make_unique<LocalAnalytics>(dataDir_ / "events.jsonl");
    std::string cloudUrl = options.cloudUrl.value_or("");
    if (cloudUrl.empty()) {
        if (const char* env = std::getenv(cloud::CloudSetup::URL_VARIABLE)) cloudUrl = env;
    }
    try {
        cloud_ = std::make_unique<cloud::CloudSetup>(
            dataDir_, cloudUrl, cloud::OpenLocalService, SWERVE_TEST_MODE != 0 || options.testMode, *analytics_,
            resources_->Root() / "Ads" / "house_ads.json", resources_->Root() / "Sprite" / "NationalFlag");
    } catch (const std::exception& e) {
        throw UsageError(e.what());
    }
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
    cloud_->Attach(*engine_);
    engine_->State<GameManager::ForcedTestMode>().on = options.testMode;
    if (backends_) backends_->ProvideTo(*engine_);
    if (options.seed) engine_->random().InitState(*options.seed);
    // The room server: --server, else $SWERVE_SERVER, else loopback. Nothing connects until the
    // player asks for a room.
    net::ServerAddress server;
    const char* fromEnv = std::getenv("SWERVE_SERVER");
    const std::string where = options.server ? *options.server : fromEnv ? fromEnv : "";
    if (!where.empty()) {
        std::string why;
        if (!net::ServerAddress::Parse(where, server, why)) throw UsageError("SWERVE_SERVER: " + why);
    }
    net::TransportFactory transport;
#ifdef __EMSCRIPTEN__
    // A page has no UDP: only the server's WebSocket door, when the page was given one.
    if (server.webSocket) transport = net::WebSocketTransport::Factory(server);
#else
    // ws:// reaches the server's WebSocket door as a page does; HOST:PORT is ENet.
    transport = server.webSocket ? net::WebSocketTransport::Factory(server) : net::EnetTransport::Factory(server);
#endif
    net::RoomClient::Of(*engine_).Setup(GameCallTable(), std::move(transport));
    // A cluster's redirect names another ENet server; the WebSocket door serves its own rooms.
    if (!server.webSocket) net::RoomClient::Of(*engine_).SetRedirects(net::EnetTransport::Redirects());
    if (window_) {
        // Decides the default of the racket-follows-the-pointer option.
        Engine::Scope scope(*engine_);
        OptionManager::pointerIsMouse() = window_->PointerIsMouse();
    }
    if (renderer_) engine_->System<RenderSystem>().SetRenderer(renderer_.get());
    RegisterScenes(*engine_);
    if (options.language || !options.panel.empty()) {
        startChoices_ = std::make_unique<LobbyStartChoices>(*engine_, options);
        engine_->AddSystem(*startChoices_);
    }
}

Application::~Application() {
    engine_.reset();  // destroy handlers may still write preferences
    cloud_.reset();
    // The last chance for writes that a read-only or full disk refused during the run.
    if (prefs_ && !prefs_->Flush()) {
        Log::Line(LogLevel::Error, "the progress of this run could not be saved to ", prefs_->FilePath().string());
    }
    startChoices_.reset();
    backends_.reset();
    renderer_.reset();  // needs the window's GL context
    window_.reset();
}

int Application::Run() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (options_.firstScene() == "game" && options_.language) {
        // No lobby comes before this match to choose the language in: the match screen reads the
        // stored one as it is built. The lobby after the match chooses it again, as it always does.
        prefs_->SetInt(GameManager::SAVESTR_LANGUAGE, static_cast<int>(*options_.language));
    }
    engine_->LoadScene(options_.firstScene() == "game" ? GameManager::SCENE_MULTI : GameManager::SCENE_LOBBY);
#ifdef __EMSCRIPTEN__
    if (window_) return RunInBrowser();
#endif
    const int exitCode = window_ ? RunWindow() : RunHeadless();
    // What the quit sent on its way (the last match's record, the events) gets a moment to land.
    cloud_->Finish(3.0);
    return startChoices_ && startChoices_->failed() ? 1 : exitCode;
}

int Application::RunHeadless() {
    int64_t frame = 0;
    while (!engine_->quitRequested()) {
        virtualClock_->Advance(FIXED_FRAME);
        engine_->Frame();
        ++frame;
        RetryPendingWrites(frame);
        if (g_quitRequested || (options_.frames >= 0 && frame >= options_.frames)) engine_->Quit();
    }
    return 0;
}

int Application::RunWindow() {
    StartWindowRun();
    while (WindowFrame()) {
    }
    return windowRun_.exitCode;
}

void Application::StartWindowRun() {
    windowRun_ = WindowRun{};
    // At least one frame, so that a screenshot after 0 seconds shows the first picture.
    windowRun_.screenshotFrames = std::max<int64_t>(1, std::llround(options_.screenshotAfter / FIXED_FRAME));
    if (options_.benchmarkFrames >= 0) windowRun_.frameMs.reserve(size_t(options_.benchmarkFrames));
    windowRun_.nextFrame = engine_->clock().Now();
}

bool Application::WindowFrame() {
    if (engine_->quitRequested()) return false;
    WindowRun& run = windowRun_;
    const bool screenshotRun = options_.screenshot.has_value();
    const bool benchmarkRun = options_.benchmarkFrames >= 0;
    const auto t0 = std::chrono::steady_clock::now();
    // A screenshot or benchmark run shows the same frames every time: real input is dropped.
    const WindowEvents events = window_->PumpEvents(virtualClock_ ? nullptr : EventSystem::current());
    // Every frame, not only on a resize event: without a window manager a full-screen switch
    // may change the drawable size with no event, or before the event's size is final.
    FollowWindowSize();
    if (virtualClock_) {
        virtualClock_->Advance(FIXED_FRAME);
    } else if (!window_->vsyncActive()) {
        // Paced to the target frame rate; a late frame doesn't make the next ones hurry.
        const double period = 1.0 / std::max(1, engine_->targetFrameRate);
        run.nextFrame = std::max(run.nextFrame + period, engine_->clock().Now());
        std::this_thread::sleep_for(std::chrono::duration<double>(run.nextFrame - engine_->clock().Now()));
    }
    if (frameHook_) {
        Engine::Scope scope(*engine_);
        frameHook_(*engine_);
    }
    engine_->Frame();
    window_->Present();
    ++run.frame;
    RetryPendingWrites(run.frame);
    if (benchmarkRun) {
        renderer_->Finish();
        run.frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (events.screenshot) {
        // Said on screen too: a player who pressed F12 has no reason to be watching a terminal.
        const std::filesystem::path file = dataDir_ / "screenshots" / ("swerve-" + TimeStamp() + ".png");
        const bool saved = SaveScreenshot(file);
        Engine::Scope scope(*engine_);
        ScreenshotNotice::Of(*engine_).Show(saved, file.string());
    }
    if (screenshotRun && run.frame >= run.screenshotFrames) {
        run.exitCode = SaveScreenshot(*options_.screenshot) ? 0 : 1;
        engine_->Quit();
    } else if (benchmarkRun && run.frame >= options_.benchmarkFrames) {
        std::vector<double> sorted = run.frameMs;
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
    return !engine_->quitRequested();
}

void Application::RetryPendingWrites(int64_t frame) {
    // About every five seconds: reopening a file that could not be written costs a file check.
    if (frame % 300 == 0 && prefs_->HasUnsaved()) prefs_->Flush();
}

#ifdef __EMSCRIPTEN__
// The page can't wait in a loop: the browser calls each frame when it draws, and Run returns at
// once. The Application must outlive main (see main.cpp).
namespace {
// clang-format off
EM_JS(void, swerve_frame_done, (double ms), { Module.swerveFrameDone(ms); });
// clang-format on
}  // namespace

int Application::RunInBrowser() {
    StartWindowRun();
    SetBrowserProbeEngine(engine_.get());
    BrowserPage::SetEngine(engine_.get());
    emscripten_set_main_loop_arg(
        [](void* self) {
            const double start = emscripten_get_now();
            Application& app = *static_cast<Application*>(self);
            // The online service's jobs, which a thread runs on the desktop.
            if (app.cloud_) app.cloud_->worker().RunQueued();
            const bool more = app.WindowFrame();
            if (more) BrowserPage::AfterFrame();
            // The page keeps the frame times (web/pre.js), for the figures and the page's tests.
            swerve_frame_done(emscripten_get_now() - start);
            if (!more) {
                SetBrowserProbeEngine(nullptr);
                BrowserPage::SetEngine(nullptr);
                emscripten_cancel_main_loop();
            }
        },
        this, 0, 0);
    return 0;
}
#endif

void Application::FollowWindowSize() {
    int w = 0, h = 0;
    window_->DrawableSize(w, h);
    if (w == screen_->width() && h == screen_->height()) return;
    screen_->SetResolution(w, h);
    // The cameras refit themselves in their late update; this frame's input already finds them
    // fitted to the new size, below the banner's strip when it shows.
    Engine::Scope scope(*engine_);
    for (Camera* camera : Camera::EnabledCameras()) {
        if (&camera->engine() != engine_.get()) continue;
        if (auto* fit = camera->object().GetComponent<CameraResolution>()) fit->Refit();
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
