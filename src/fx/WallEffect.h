// WallEffect: the stage's wall effect starts as if it had been running a while, so the first
// frame of a match already shows the walls' drifting motes rather than their first few.
#pragma once

#include "platform/core/Engine.h"
#include "platform/render/MeshRenderer.h"

namespace swerve {

class WallEffect : public ComponentT<WallEffect> {
public:
    static constexpr double PLAYBACK_SECONDS = 15.0;

    Ref<ParticleSystem> ps;

    void Awake() override {
        ps = object().GetComponent<ParticleSystem>();
        if (ParticleSystem* system = ps.Get()) system->time = PLAYBACK_SECONDS;
    }
};

}  // namespace swerve
