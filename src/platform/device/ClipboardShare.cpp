/*
 * Joins subject and body into one text and passes it to the supplied clipboard function, turning
 * its answer into a ShareResult.
 */
#include "platform/device/ClipboardShare.h"

#include "platform/core/Log.h"

namespace swerve {

std::string ClipboardShare::ClipboardText(const std::string& subject, const std::string& body) {
    if (subject.empty()) return body;
    return subject + "\n" + body;
}

ShareResult ClipboardShare::ShareText(const std::string& subject, const std::string& body) {
    // Calling an empty std::function would throw, so a missing writer is tested first and counts
    // as a refusal.
    if (!setClipboardText_ || !setClipboardText_(ClipboardText(subject, body))) {
        Log::Warning("ClipboardShare: the clipboard refused the text; nothing was shared");
        return ShareResult::Failed;
    }
    return ShareResult::CopiedToClipboard;
}

}  // namespace swerve
