/*
 * Passes a one-shot to the engine's backend once the clip, backend and source allow it; volume 0.8
 * at scale 1.5 arrives as 1, and a silent play still arrives, at 0.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/IAudioBackend.h"

namespace swerve {

void AudioSource::PlayOneShot(const AudioClip& clip, float volumeScale) {
    IAudioBackend* backend = engine().Service<IAudioBackend>();
    if (!clip || !backend || !isActiveAndEnabled()) return;
    float level = volume * volumeScale;
    // Written so that NaN counts as silent.
    if (!(level > 0.0f)) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    backend->PlayOneShot(handle(), level, clip);
}

}  // namespace swerve
