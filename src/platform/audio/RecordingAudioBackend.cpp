/*
 * Records sounds in lists instead of playing them. One-shots and preloads are only appended, while
 * the loop list changes as loops start and stop, so it shows what is playing now.
 */
#include "platform/audio/RecordingAudioBackend.h"

#include "platform/core/Engine.h"

namespace swerve {

void RecordingAudioBackend::PlayOneShot(ObjectHandle source, float volume, const AudioClip& clip) {
    const double now = Engine::HasCurrent() ? Engine::Current().realTime() : 0.0;
    plays.push_back({clip, source, volume, now});
}

bool RecordingAudioBackend::Preload(const AudioClip& clip) {
    preloaded.push_back(clip);
    return true;
}

void RecordingAudioBackend::PlayLoop(ObjectHandle source, float volume, const AudioClip& clip) {
    // Dropping the source's old loop first keeps one entry per source; loopStarts still counts
    // both starts.
    StopLoop(source);
    const double now = Engine::HasCurrent() ? Engine::Current().realTime() : 0.0;
    loops.push_back({clip, source, volume, now});
    ++loopStarts;
}

void RecordingAudioBackend::StopLoop(ObjectHandle source) {
    std::erase_if(loops, [source](const Play& p) { return p.source == source; });
}

}  // namespace swerve
