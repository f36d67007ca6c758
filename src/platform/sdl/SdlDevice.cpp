#include "platform/sdl/SdlDevice.h"

#include <SDL2/SDL.h>

#include <limits>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/sdl/BrowserDevice.h"

namespace swerve {

SdlDevice::~SdlDevice() {
    // The game may still point at this device; requests sent after this would reach freed memory.
    if (IDevice::Active() == this) Engine::Current().Provide<IDevice>(nullptr);
    if (IUrlOpener::Active() == this) Engine::Current().Provide<IUrlOpener>(nullptr);
    Close();
}

bool SdlDevice::Open() {
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Line(LogLevel::Warning, "SdlDevice: no game controllers (", SDL_GetError(), "); vibration is off");
        return false;
    }
    open_ = true;
    return true;
}

void SdlDevice::Close() {
    if (!open_) return;
    if (controller_) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    open_ = false;
}

SDL_GameController* SdlDevice::FindController() {
    if (controller_ && SDL_GameControllerGetAttached(controller_)) return controller_;
    if (controller_) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) {
        if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
    }
    return controller_;
}

void SdlDevice::Vibrate(int64_t milliseconds) {
#ifdef __EMSCRIPTEN__
    // The phone itself, not a game controller.
    BrowserVibrate(milliseconds);
    return;
#endif
    if (!open_ || milliseconds <= 0) return;
    SDL_GameController* controller = FindController();
    if (!controller) return;
    const int64_t longest = std::numeric_limits<Uint32>::max();
    const Uint32 duration = Uint32(milliseconds < longest ? milliseconds : longest);
    // A controller without motors answers -1; there is nothing to tell the player.
    SDL_GameControllerRumble(controller, RUMBLE_LOW, RUMBLE_HIGH, duration);
}

bool SdlDevice::SetClipboardText(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        Log::Line(LogLevel::Warning, "SdlDevice: clipboard not set (", SDL_GetError(), ")");
        return false;
    }
    return true;
}

bool SdlDevice::OpenURL(const std::string& url) {
    const std::string_view u = url;
    const bool web = u.starts_with("https://") || u.starts_with("http://") || u.starts_with("market://");
    // The opener hands the address to whatever program claims its scheme, a file manager for a
    // path: only addresses of the web and the store are let through.
    if (!web || u.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) {
        Log::Line(LogLevel::Warning, "SdlDevice: refused to open \"", url, "\": not a web or store address");
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        Log::Line(LogLevel::Warning, "SdlDevice: could not open ", url, " (", SDL_GetError(), ")");
        return false;
    }
    return true;
}

}  // namespace swerve
