// FirstMatchObj: a lobby object that comes on once after the first match of a fresh installation
// and switches on the analytics event component it carries (AnalyticsEventObj), which then sends
// its event. It acts at most once per run, and only while the application has never been quit
// since it was installed.
#pragma once

#include "platform/core/Engine.h"

namespace swerve {

class FirstMatchObj : public ComponentT<FirstMatchObj> {
public:
    // True when the application starts; cleared the first time the object acts. The current
    // engine's.
    static bool& isFirstMatch();

    void Start() override;
};

}  // namespace swerve
