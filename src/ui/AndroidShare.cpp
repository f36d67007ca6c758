/*
 * Hands the subject and body to the active platform share and tells the lobby only when the text
 * went to the clipboard.
 */
#include "ui/AndroidShare.h"

#include "platform/core/Log.h"
#include "platform/device/IShare.h"
#include "ui/LobbyUICtrl.h"

namespace swerve {

void AndroidShare::Share() {
    IShare* share = IShare::Active();
    if (!share) {
        Log::Warning("AndroidShare: no sharing on this platform; nothing was shared");
        return;
    }
    if (share->ShareText(subject, body) == ShareResult::CopiedToClipboard) {
        // Without a lobby the text is copied all the same; just the notice is left out.
        if (LobbyUICtrl* lobby = lobbyUiCtrl.Get()) lobby->NoticeErr(copiedNotice);
    }
}

void AndroidShare::RemapReferences(const CloneMap& map) { lobbyUiCtrl.Remap(map); }

}  // namespace swerve
