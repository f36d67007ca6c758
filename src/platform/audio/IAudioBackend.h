// IAudioBackend: where audio sources send their sounds. The window build mixes them (one-shot
// clips that overlap, per-source volume); headless runs record them (RecordingAudioBackend) or,
// with no backend active, drop them.
//
// Whoever owns the backend provides it to the engine (Engine::Provide<IAudioBackend>) and outlives
// the engine; each engine has its own, so two engines in one process never hear each other.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/core/Handle.h"

namespace swerve {

class IAudioBackend {
public:
    virtual ~IAudioBackend() = default;

    // Plays clip once from its start, mixed over whatever already plays: a new sound never cuts
    // off an earlier one, on the same source or another. source is the object of the playing
    // AudioSource (one source per object), so a backend can group its channels by source;
    // volume is final, 0..1 (the source's volume times the call's scale). A clip that was not
    // preloaded is loaded on its first play, which can stall that frame.
    virtual void PlayOneShot(ObjectHandle source, float volume, const AudioClip& clip) = 0;

    // Loads and decodes clip ahead of its first play, so that a rally never waits on a file.
    // False when the clip has no file (see AudioClip::FindFile); the backend logs which.
    virtual bool Preload(const AudioClip& clip) = 0;

    // Plays clip over and over from `source` until StopLoop for that source; a second PlayLoop
    // from one source replaces its loop. One-shots never take a loop's place. A backend without
    // loops plays nothing.
    virtual void PlayLoop(ObjectHandle source, float volume, const AudioClip& clip) {
        (void)source, (void)volume, (void)clip;
    }
    // Stops the source's loop; nothing when it has none.
    virtual void StopLoop(ObjectHandle source) { (void)source; }

    // The current engine's backend, or nullptr (sounds are dropped). Not owned.
    // Only for code with no engine at hand; a component asks engine().Service<...>().
    static IAudioBackend* Active();
};

}  // namespace swerve
