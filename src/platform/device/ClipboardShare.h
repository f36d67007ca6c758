// ClipboardShare: sharing on a desktop. There is no share sheet, so the subject and the body go to
// the clipboard as two lines, ready to paste into a message. The window layer supplies the
// clipboard write (SDL's), so this file stays free of it.
#pragma once

#include <functional>
#include <string>

#include "platform/device/IShare.h"

namespace swerve {

class ClipboardShare final : public IShare {
public:
    // Writes UTF-8 text to the system clipboard; false when the clipboard refused it.
    using SetClipboardText = std::function<bool(const std::string& text)>;

    explicit ClipboardShare(SetClipboardText setClipboardText) : setClipboardText_(std::move(setClipboardText)) {}

    // "subject\nbody"; an empty subject leaves the body alone on the clipboard.
    static std::string ClipboardText(const std::string& subject, const std::string& body);

    ShareResult ShareText(const std::string& subject, const std::string& body) override;

private:
    SetClipboardText setClipboardText_;
};

}  // namespace swerve
