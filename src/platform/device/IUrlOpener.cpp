/*
 * Asks the current engine for its URL opener, yielding nullptr without an engine.
 */
#include "platform/device/IUrlOpener.h"

#include "platform/core/Engine.h"

namespace swerve {

IUrlOpener* IUrlOpener::Active() { return Engine::HasCurrent() ? Engine::Current().Service<IUrlOpener>() : nullptr; }

}  // namespace swerve
