#include "platform/audio/IAudioBackend.h"

namespace swerve {
namespace {
IAudioBackend* activeBackend = nullptr;
}  // namespace

IAudioBackend* IAudioBackend::Active() { return activeBackend; }

void IAudioBackend::SetActive(IAudioBackend* backend) { activeBackend = backend; }

}  // namespace swerve
