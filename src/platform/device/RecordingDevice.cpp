/*
 * Turns each vibration request into a timestamped list entry, working with or without a current
 * engine.
 */
#include "platform/device/RecordingDevice.h"

#include "platform/core/Engine.h"

namespace swerve {

void RecordingDevice::Vibrate(int64_t milliseconds) {
    const double now = Engine::HasCurrent() ? Engine::Current().realTime() : 0.0;
    vibrations.push_back({milliseconds, now});
}

}  // namespace swerve
