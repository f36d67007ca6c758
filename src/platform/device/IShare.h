// IShare: hands a short text (a subject and a body) to the platform's sharing. On Android this is
// the system share sheet (AndroidIntentShare); a desktop has no share sheet, so the text goes to
// the clipboard instead (ClipboardShare) and the game tells the player where it went.
//
// Whoever owns it provides it to the engine (Engine::Provide<IShare>) and outlives it; with none
// provided a share request is dropped with a log line.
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

    // The current engine's share backend, or nullptr. Not owned.
    // Only for code with no engine at hand; a component asks engine().Service<...>().
    static IShare* Active();
};

}  // namespace swerve
