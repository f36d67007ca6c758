// The phone's own services as a browser offers them, for the web build: vibration through
// navigator.vibrate where the browser has it, sharing through the share sheet (navigator.share)
// with the clipboard where there is none. Opening the store page needs nothing of its own: SDL
// opens addresses in a new tab there.
#pragma once

#ifdef __EMSCRIPTEN__

#include <cstdint>
#include <string>

#include "platform/device/IShare.h"

namespace swerve {

// Asks the browser to vibrate; false where it can't (no vibration call, as on desktops and iOS).
bool BrowserVibrate(int64_t milliseconds);

class BrowserShare final : public IShare {
public:
    ShareResult ShareText(const std::string& subject, const std::string& body) override;
};

}  // namespace swerve

#endif
