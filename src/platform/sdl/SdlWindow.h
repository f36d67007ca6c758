// SdlWindow: the game's window with its GL ES 3 context, through SDL2. Portrait by default
// (540 x 960), resizable; F11 switches full screen, F12 asks for a screenshot. It works without a
// display with SDL_VIDEODRIVER=offscreen (Mesa draws into memory).
//
// Input: PumpEvents hands mouse, touch and text input to the UI's event system through the input
// layer (platform/sdl/SdlInput), which turns window points into drawable pixels from the
// bottom-left. Without an event system the input is dropped, as a screenshot run wants.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/sdl/SdlInput.h"

typedef struct SDL_Window SDL_Window;

namespace swerve {

class EventSystem;

// No driver was asked for and SDL found no display to show a window on (it would fall back to
// drawing in memory, unseen). The message is one line naming the ways out.
class NoDisplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WindowSettings {
    int width = 540;  // pixels
    int height = 960;
    bool fullscreen = false;
    bool vsync = true;  // when the driver offers it; see SdlWindow::vsyncActive
    std::string title = "Swerve";
};

// What the window was told since the last pump.
struct WindowEvents {
    bool quit = false;
    bool resized = false;
    bool screenshot = false;  // F12
};

class SdlWindow {
public:
    // Null, with the reason in `error`, when SDL or the GL ES 3 context can't be had.
    static std::unique_ptr<SdlWindow> Open(const WindowSettings& settings, std::string& error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // The size of the picture in pixels: what the renderer draws and the Screen reports.
    void DrawableSize(int& width, int& height) const;
    WindowEvents PumpEvents(EventSystem* events);
    // Shows the frame the renderer drew.
    void Present();
    void SetFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    // True when swapping waits for the display, so the loop need not sleep to pace itself.
    bool vsyncActive() const { return vsync_; }
    // True where no touch screen is attached, so the pointer is a mouse (a desktop).
    bool PointerIsMouse() const;
    SDL_Window* sdlWindow() const { return window_; }

private:
    SdlWindow() = default;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    // Where the window stood before full screen, to go back to it.
#ifndef __EMSCRIPTEN__
    // Where the window stood before full screen; the browser has no window to put back.
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
#endif
    bool vsync_ = false;
    SdlInput input_;
};

}  // namespace swerve
