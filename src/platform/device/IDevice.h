// IDevice: what the game asks of the phone it runs on beyond the screen and sound. On Android
// this is the vibrator service; on a desktop the window build rumbles a connected gamepad; headless
// runs record the requests (RecordingDevice) or, with no device active, drop them.
//
// Whoever owns the device provides it to the engine (Engine::Provide<IDevice>) and outlives it;
// each engine has its own, so a test's recording device never reaches another test.
#pragma once

#include <cstdint>

namespace swerve {

class IDevice {
public:
    virtual ~IDevice() = default;

    // Vibrates for `milliseconds` and returns at once; a device that cannot vibrate ignores it.
    virtual void Vibrate(int64_t milliseconds) = 0;

    // The current engine's device, or nullptr (requests are dropped). Not owned.
    // Only for code with no engine at hand; a component asks engine().Service<...>().
    static IDevice* Active();
};

}  // namespace swerve
