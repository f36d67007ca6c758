#include "platform/sdl/BrowserDevice.h"

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/device/ClipboardShare.h"

namespace swerve {
namespace {

// The bodies are JavaScript, which clang-format would break.
// clang-format off
EM_JS(int, swerve_vibrate, (int ms), {
    if (typeof navigator === 'undefined' || !navigator.vibrate) return 0;
    return navigator.vibrate(ms) ? 1 : 0;
});

// 1: the share sheet was asked for; 2: the text is on its way to the clipboard; 0: neither.
// Both calls finish later; a refusal then (the player closing the sheet) is the player's choice.
EM_JS(int, swerve_share, (const char* subject, const char* body, const char* both), {
    var title = UTF8ToString(subject), text = UTF8ToString(body), all = UTF8ToString(both);
    if (typeof navigator === 'undefined') return 0;
    if (navigator.share) {
        // Closing the sheet rejects the promise with AbortError. The handler swallows that case
        // and logs others, so no unhandled rejection is left behind.
        navigator.share({ title: title, text: text }).catch(function (e) {
            if (e && e.name !== 'AbortError') console.warn('swerve: the share sheet refused: ' + e);
        });
        return 1;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(all).catch(function (e) { console.warn('swerve: the clipboard refused: ' + e); });
        return 2;
    }
    return 0;
});
// clang-format on

}  // namespace

bool BrowserVibrate(int64_t milliseconds) {
    if (milliseconds <= 0) return false;
    // Limited while still 64 bits wide: a huge duration becomes 10000 instead of being cut to an
    // unrelated int.
    return swerve_vibrate(int(std::min<int64_t>(milliseconds, 10000))) != 0;
}

ShareResult BrowserShare::ShareText(const std::string& subject, const std::string& body) {
    const std::string both = ClipboardShare::ClipboardText(subject, body);
    switch (swerve_share(subject.c_str(), body.c_str(), both.c_str())) {
        case 1: return ShareResult::Shown;
        case 2: return ShareResult::CopiedToClipboard;
        default:
            Log::Warning("BrowserShare: this browser has neither a share sheet nor a clipboard; nothing was shared");
            return ShareResult::Failed;
    }
}

}  // namespace swerve

#endif
