/*
 * Looks up the share backend on each call, so nothing is cached between engines.
 */
#include "platform/device/IShare.h"

#include "platform/core/Engine.h"

namespace swerve {

IShare* IShare::Active() { return Engine::HasCurrent() ? Engine::Current().Service<IShare>() : nullptr; }

}  // namespace swerve
