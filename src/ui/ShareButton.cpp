/*
 * Hands subject and body to the platform's share service and reacts to one result only, the
 * clipboard copy, where a lobby reference that resolves to nothing just skips the notice.
 */
#include "ui/ShareButton.h"

#include "platform/core/Log.h"
#include "platform/device/IShare.h"
#include "ui/LobbyUICtrl.h"

namespace swerve {

void ShareButton::Share() {
    IShare* share = engine().Service<IShare>();
    if (!share) {
        Log::Warning("ShareButton: no sharing on this platform; nothing was shared");
        return;
    }
    if (share->ShareText(subject, body) == ShareResult::CopiedToClipboard) {
        if (LobbyUICtrl* lobby = lobbyUiCtrl.Get()) lobby->NoticeErr(copiedNotice);
    }
}

void ShareButton::RemapReferences(const CloneMap& map) { lobbyUiCtrl.Remap(map); }

}  // namespace swerve
