// AudioSource: a component that plays sounds from its object. Each one-shot goes to the active
// audio backend at once and plays to its end, overlapping the ones before.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"

namespace swerve {

class AudioSource : public ComponentT<AudioSource> {
public:
    // 0 (silent) .. 1 (full); read at each play.
    float volume = 1.0f;

    // Plays clip once at volume × volumeScale, limited to 0..1. Nothing plays for "none", while
    // the source is disabled or its object inactive (as in the engines the game was written for),
    // or when no backend is active.
    void PlayOneShot(const AudioClip& clip, float volumeScale = 1.0f);
};

}  // namespace swerve
