// SdlDevice: the window build's device and URL opener. A desktop has no vibrator, so a vibration becomes a rumble
// of the first attached game controller, and nothing without one. It also reaches the clipboard
// and the system's URL opener, for the lobby's room name and store page.
//
// Controllers are looked for at each vibration (SDL's list follows hot-plugging as the main loop
// pumps events), so one plugged in mid-match rumbles from its next hit on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/IDevice.h"
#include "platform/device/IUrlOpener.h"

struct _SDL_GameController;

namespace swerve {

class SdlDevice final : public IDevice, public IUrlOpener {
public:
    // Rumble strengths, 0..0xFFFF, of the low- and high-frequency motors: a short, firm tap.
    static constexpr uint16_t RUMBLE_LOW = 0xA000;
    static constexpr uint16_t RUMBLE_HIGH = 0xFFFF;

    SdlDevice() = default;
    ~SdlDevice() override;
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    // Starts SDL's game controller subsystem. False, logged, when it cannot start; vibrations are
    // then ignored and the rest works.
    bool Open();
    // Lets go of the controller and the subsystem. Safe when not open.
    void Close();

    // Rumbles the first attached controller for `milliseconds`; nothing when there is none, the
    // device is not open or milliseconds ≤ 0. Returns at once.
    void Vibrate(int64_t milliseconds) override;
    // True while a controller is held for vibrations (found by the last Vibrate).
    bool hasController() const { return controller_ != nullptr; }

    // Puts UTF-8 text on the system clipboard. False, logged, when it fails (SDL's video
    // subsystem must be running).
    bool SetClipboardText(const std::string& text);
    // Opens a web address in the system's browser or store app. Only http, https and market
    // addresses are opened; anything else (a file path, a program's scheme) is refused and logged,
    // as is a failure of the opener.
    bool OpenURL(const std::string& url) override;

private:
    _SDL_GameController* FindController();

    bool open_ = false;
    _SDL_GameController* controller_ = nullptr;
};

}  // namespace swerve
