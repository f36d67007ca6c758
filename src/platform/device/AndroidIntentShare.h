// AndroidIntentShare: sharing on Android through the system share sheet. It builds an ACTION_SEND
// intent of type text/plain with the subject and the text as extras, wraps it in a chooser titled
// "Share Via" and starts it from the current activity, in that order. Every Java object made on
// the way is released before ShareText returns, the last made first, whether the sequence got to
// the end or stopped at a failed step.
#pragma once

#include "platform/device/IJavaBridge.h"
#include "platform/device/IShare.h"

namespace swerve {

class AndroidIntentShare final : public IShare {
public:
    static constexpr const char* INTENT_CLASS = "android.content.Intent";
    static constexpr const char* MIME_TYPE = "text/plain";
    // Not localized: the system shows its own sheet under it.
    static constexpr const char* CHOOSER_TITLE = "Share Via";

    // The bridge outlives this object.
    explicit AndroidIntentShare(IJavaBridge& bridge) : bridge_(bridge) {}

    // Shown once the activity accepted the chooser; Failed at the first step that failed.
    ShareResult ShareText(const std::string& subject, const std::string& body) override;

private:
    IJavaBridge& bridge_;
};

}  // namespace swerve
