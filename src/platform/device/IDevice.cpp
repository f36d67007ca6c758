/*
 * Looks up the current engine's IDevice service, checking first that an engine exists.
 */
#include "platform/device/IDevice.h"

#include "platform/core/Engine.h"

namespace swerve {

IDevice* IDevice::Active() { return Engine::HasCurrent() ? Engine::Current().Service<IDevice>() : nullptr; }

}  // namespace swerve
