#include "platform/device/IDevice.h"

namespace swerve {
namespace {
IDevice* activeDevice = nullptr;
}  // namespace

IDevice* IDevice::Active() { return activeDevice; }

void IDevice::SetActive(IDevice* device) { activeDevice = device; }

}  // namespace swerve
