// IDevice: what the game asks of the phone it runs on beyond the screen and sound. On Android
// this is the vibrator service; on a desktop the window build rumbles a connected gamepad; headless
// runs record the requests (RecordingDevice) or, with no device active, drop them.
//
// The application registers one device for the process with SetActive and clears it before the
// device goes away; tests do the same around each case.
#pragma once

#include <cstdint>

namespace swerve {

class IDevice {
public:
    virtual ~IDevice() = default;

    // Vibrates for `milliseconds` and returns at once; a device that cannot vibrate ignores it.
    virtual void Vibrate(int64_t milliseconds) = 0;

    // The process-wide device, or nullptr (requests are dropped). Not owned.
    static IDevice* Active();
    static void SetActive(IDevice* device);
};

}  // namespace swerve
