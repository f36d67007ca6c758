// ShareButton: the lobby's share button. It shares a short message (the subject, which follows
// the language) and the store page address (the body) through the platform's sharing: the share
// sheet on Android; on a desktop the text goes to the clipboard, and the lobby's notice line says
// so, since nothing else would show that anything happened.
#pragma once

#include <string>

#include "locale/LanguageSetting.h"
#include "platform/core/Engine.h"
#include "ui/StorePage.h"

namespace swerve {

class LobbyUICtrl;

class ShareButton : public ComponentT<ShareButton, LanguageSetting::ShareSubject> {
public:
    // ---- editor values ----
    // Shown on the notice line after a desktop share put the text on the clipboard.
    std::string copiedNotice = "Copied to the clipboard";  // replaced by the language's own text
    Ref<LobbyUICtrl> lobbyUiCtrl;

    // The subject is replaced by the localization's share message whenever the language is set;
    // the default shows only before that.
    const std::string& Subject() const { return subject; }
    void SetSubject(std::string text) override { subject = std::move(text); }
    void SetCopiedNotice(std::string text) override { copiedNotice = std::move(text); }
    const std::string& Body() const { return body; }
    void SetBody(std::string text) { body = std::move(text); }

    // The share button. Dropped with a log line when the platform has no sharing.
    void Share();

    void RemapReferences(const CloneMap& map) override;

private:
    std::string subject = "즐건 겜";
    std::string body = STORE_PAGE_URL;
};

}  // namespace swerve
