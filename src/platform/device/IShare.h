// IShare: hands a short text (a subject and a body) to the platform's sharing. On Android this is
// the system share sheet (AndroidIntentShare); a desktop has no share sheet, so the text goes to
// the clipboard instead (ClipboardShare) and the game tells the player where it went.
//
// The application registers one for the process with SetActive and clears it before it goes
// away; with none registered a share request is dropped with a log line.
#pragma once

#include <string>

namespace swerve {

// What became of a share request; the caller tells the player about the clipboard only.
enum class ShareResult { Shown, CopiedToClipboard, Failed };

class IShare {
public:
    virtual ~IShare() = default;

    // Returns once the platform has the request; the sheet itself runs outside the game.
    virtual ShareResult ShareText(const std::string& subject, const std::string& body) = 0;

    // The process-wide share backend, or nullptr. Not owned.
    static IShare* Active();
    static void SetActive(IShare* share);
};

}  // namespace swerve
