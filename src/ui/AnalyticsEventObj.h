// AnalyticsEventObj: sends one named analytics event, "ver" + verStr + "_" + eventName, either once
// when it starts or on every press of the button on its own object. A component that starts
// disabled starts when it is first enabled, so switching it on is how another component sends
// its event (the lobby's first-match object does).
#pragma once

#include <string>

#include "platform/core/Engine.h"

namespace swerve {

class AnalyticsEventObj : public ComponentT<AnalyticsEventObj> {
public:
    // ---- editor values ----
    bool onlyFirst = false;  // send only while the application has never been quit since installation
    bool isButton = false;   // send on each press of the button on this object instead of at start
    std::string eventName;

    void Start() override;

private:
    void Send() const;
};

}  // namespace swerve
