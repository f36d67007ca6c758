#include "platform/sdl/SdlWindow.h"

#include <algorithm>

#include <SDL2/SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/core/Log.h"
#include "platform/sdl/KeepDriversMapped.h"
#include "platform/sdl/SdlLibraryLog.h"

namespace swerve {

namespace {
constexpr const char* NO_DISPLAY =
    "no display to show the window on (no X or Wayland server answers): run with --headless, or draw in memory "
    "with SDL_VIDEODRIVER=offscreen and --screenshot FILE";

// Drivers that draw where nobody sees it; SDL falls back to them when every display is missing.
bool Unseen(const char* driver) {
    return !driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
           SDL_strcmp(driver, "evdev") == 0;
}

#ifdef __EMSCRIPTEN__
// A page learns of a touch screen only from its first touch, so SDL counts no touch device until
// then; the browser knows from the start. The body is JavaScript, which clang-format would break.
// clang-format off
EM_JS(int, swerve_has_touch_screen, (), {
    if (typeof navigator === 'undefined') return 0;
    if (navigator.maxTouchPoints > 0) return 1;
    return typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches ? 1 : 0;
});
// clang-format on
#endif
}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowSettings& settings, std::string& error) {
    FoldLibraryLogs();
    // The hint falls back to the environment's SDL_VIDEODRIVER.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool driverAsked = asked && *asked;
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    KeepDriversMapped();  // the display's libraries, also when there is no display to use
    if (started != 0) {
        if (!driverAsked) throw NoDisplayError(NO_DISPLAY);
        error = std::string("SDL could not start its video: ") + SDL_GetError();
        return nullptr;
    }
    if (!driverAsked && Unseen(SDL_GetCurrentVideoDriver())) {
        Log::Line(LogLevel::Debug, "SdlWindow: SDL chose the ", SDL_GetCurrentVideoDriver(), " driver on its own");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw NoDisplayError(NO_DISPLAY);
    }
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The renderer draws into its own target of the picture's size and copies it to the window,
    // so the window's buffer needs no depth of its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
#ifdef __EMSCRIPTEN__
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The page sizes the canvas (the whole page) and SDL follows it; a phone's pixels are finer
    // than the page's.
    flags |= SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    w->window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  settings.width, settings.height, flags);
    if (!w->window_) {
        error = std::string("SDL could not make the window: ") + SDL_GetError();
        return nullptr;
    }
#ifdef __EMSCRIPTEN__
    w->fullscreen_ = settings.fullscreen;
#else
    // As F11 goes, so that a display without a window manager gets the same full screen.
    if (settings.fullscreen) w->SetFullscreen(true);
#endif
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, static_cast<SDL_GLContext>(w->context_));
    KeepDriversMapped();
    // The offscreen driver swaps without waiting, so only a real display counts as paced.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool display = !Unseen(driver);
#ifdef __EMSCRIPTEN__
    // The browser calls each frame when it draws the page.
    (void)display;
    w->vsync_ = true;
#else
    w->vsync_ = settings.vsync && display && SDL_GL_SetSwapInterval(1) == 0;
    if (!w->vsync_) SDL_GL_SetSwapInterval(0);
#endif
    return w;
}

SdlWindow::~SdlWindow() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindow::DrawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

WindowEvents SdlWindow::PumpEvents(EventSystem* events) {
    WindowEvents out;
    SdlPointerSpace space;
    SDL_GetWindowSize(window_, &space.windowWidth, &space.windowHeight);
    DrawableSize(space.drawableWidth, space.drawableHeight);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            out.quit = true;
        } else if (e.type == SDL_WINDOWEVENT) {
            const auto what = e.window.event;
            if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_RESIZED) {
                out.resized = true;
                SDL_GetWindowSize(window_, &space.windowWidth, &space.windowHeight);
                DrawableSize(space.drawableWidth, space.drawableHeight);
            } else if (what == SDL_WINDOWEVENT_FOCUS_LOST) {
                // The releases may never come: let go of every pointer now.
                input_.ReleaseAll(events);
            }
        } else if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F11) {
            SetFullscreen(!fullscreen_);
            out.resized = true;
        } else if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F12) {
            out.screenshot = true;
        } else {
            input_.DeliverSdlEvent(e, events, space);
        }
    }
    input_.UpdateTextInput(events);
    return out;
}

void SdlWindow::Present() { SDL_GL_SwapWindow(window_); }

bool SdlWindow::PointerIsMouse() const {
#ifdef __EMSCRIPTEN__
    return swerve_has_touch_screen() == 0;
#else
    return SDL_GetNumTouchDevices() == 0;
#endif
}

void SdlWindow::SetFullscreen(bool on) {
#ifndef __EMSCRIPTEN__
    // Full screen is a request to the window manager; with none (a bare X server, a kiosk) nobody
    // honours it, the window keeps its size while SDL reports the display's, and the picture is
    // drawn for a window that is not there. So the window is also moved over the whole display
    // itself, which a window manager then overrides with its own full screen, and put back after.
    if (on && !fullscreen_) {
        SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
        SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) == 0) {
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
        }
    }
#endif
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Line(LogLevel::Warning, "SdlWindow: full screen could not be ", on ? "entered" : "left", ": ",
                  SDL_GetError());
        return;
    }
#ifndef __EMSCRIPTEN__
    if (!on && fullscreen_ && windowedW_ > 0 && windowedH_ > 0) {
        SDL_SetWindowSize(window_, windowedW_, windowedH_);
        SDL_SetWindowPosition(window_, windowedX_, windowedY_);
    }
#endif
    fullscreen_ = on;
}

}  // namespace swerve
