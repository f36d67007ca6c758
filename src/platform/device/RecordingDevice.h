// RecordingDevice: the headless device. It keeps every request in order for tests and the
// simulator.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/IDevice.h"

namespace swerve {

class RecordingDevice final : public IDevice {
public:
    struct Vibration {
        int64_t milliseconds = 0;
        double realTime = 0;  // the current engine's real time, in seconds; 0 without an engine
    };

    void Vibrate(int64_t milliseconds) override;

    std::vector<Vibration> vibrations;
};

}  // namespace swerve
