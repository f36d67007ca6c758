/*
 * Looks up the current engine's backend, checking first that an engine exists.
 */
#include "platform/audio/IAudioBackend.h"

#include "platform/core/Engine.h"

namespace swerve {

IAudioBackend* IAudioBackend::Active() {
    return Engine::HasCurrent() ? Engine::Current().Service<IAudioBackend>() : nullptr;
}

}  // namespace swerve
