/*
 * Drives the share sheet through the Java bridge one call at a time, each step building on
 * references or strings from earlier ones. ShareText hands each new reference to a MadeObjects at
 * once, and a failed check leaves through Fail, which logs the step's name. Cleanup therefore
 * hangs on scope exit, not on the individual returns.
 */
#include "platform/device/AndroidIntentShare.h"

#include <vector>

#include "platform/core/Log.h"

namespace swerve {

namespace {

// Releases what was made, newest first, however the sequence ends.
class MadeObjects {
public:
    explicit MadeObjects(IJavaBridge& bridge) : bridge_(bridge) {}
    ~MadeObjects() {
        // After a full run this releases chooser, activity, intent, then class; a failure at
        // setType releases only the intent and then the class.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) bridge_.Release(*it);
    }
    MadeObjects(const MadeObjects&) = delete;
    MadeObjects& operator=(const MadeObjects&) = delete;

    // Keeps a reference for release; false (nothing kept) when the call that made it failed.
    bool Keep(JavaRef object) {
        if (!object) return false;
        made_.push_back(object);
        return true;
    }

private:
    IJavaBridge& bridge_;
    std::vector<JavaRef> made_;
};

ShareResult Fail(const char* step) {
    Log::Line(LogLevel::Warning, "AndroidIntentShare: ", step, " failed; nothing was shared");
    return ShareResult::Failed;
}

}  // namespace

ShareResult AndroidIntentShare::ShareText(const std::string& subject, const std::string& body) {
    using Args = std::vector<IJavaBridge::Argument>;
    // Declared before the first bridge call, so every return below runs its destructor.
    MadeObjects made(bridge_);

    const JavaRef intentClass = bridge_.FindClass(INTENT_CLASS);
    if (!made.Keep(intentClass)) return Fail("finding android.content.Intent");
    const JavaRef intent = bridge_.NewObject(intentClass);
    if (!made.Keep(intent)) return Fail("making the intent");

    const auto action = bridge_.GetStaticString(intentClass, "ACTION_SEND");
    // A missing constant short-circuits the test, so *action is never read from an empty optional;
    // the two extras' keys below follow the same pattern.
    if (!action || !bridge_.CallMethod(intent, "setAction", Args{*action})) return Fail("setAction");
    if (!bridge_.CallMethod(intent, "setType", Args{std::string(MIME_TYPE)})) return Fail("setType");
    const auto subjectKey = bridge_.GetStaticString(intentClass, "EXTRA_SUBJECT");
    if (!subjectKey || !bridge_.CallMethod(intent, "putExtra", Args{*subjectKey, subject})) {
        return Fail("putExtra of the subject");
    }
    const auto textKey = bridge_.GetStaticString(intentClass, "EXTRA_TEXT");
    if (!textKey || !bridge_.CallMethod(intent, "putExtra", Args{*textKey, body})) return Fail("putExtra of the text");

    const JavaRef activity = bridge_.CurrentActivity();
    // The activity isn't created here, but the bridge hands it out as an owned reference, so it
    // needs releasing like the rest.
    if (!made.Keep(activity)) return Fail("getting the current activity");
    const JavaRef chooser =
        bridge_.CallStaticObjectMethod(intentClass, "createChooser", Args{intent, std::string(CHOOSER_TITLE)});
    if (!made.Keep(chooser)) return Fail("createChooser");
    if (!bridge_.CallMethod(activity, "startActivity", Args{chooser})) return Fail("startActivity");
    return ShareResult::Shown;
}

}  // namespace swerve
