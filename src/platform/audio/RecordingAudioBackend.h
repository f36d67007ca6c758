// RecordingAudioBackend: the headless backend. It keeps every play in order, so tests and the
// simulator can tell which sound played, from which source, how loud and when.
#pragma once

#include <vector>

#include "platform/audio/IAudioBackend.h"

namespace swerve {

class RecordingAudioBackend final : public IAudioBackend {
public:
    struct Play {
        AudioClip clip;
        ObjectHandle source;
        float volume = 0;
        double realTime = 0;  // the current engine's real time, in seconds; 0 without an engine
    };

    void PlayOneShot(ObjectHandle source, float volume, const AudioClip& clip) override;
    // Every clip counts as loaded: the recorder never reads files.
    bool Preload(const AudioClip& clip) override;
    void PlayLoop(ObjectHandle source, float volume, const AudioClip& clip) override;
    void StopLoop(ObjectHandle source) override;

    // Growing this list allocates; reserve it before measuring a rally's allocations.
    std::vector<Play> plays;
    std::vector<AudioClip> preloaded;
    std::vector<Play> loops;  // playing now, one per source
    int loopStarts = 0;
};

}  // namespace swerve
