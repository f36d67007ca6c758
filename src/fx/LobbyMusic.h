// LobbyMusic: light music looped in the lobby while the sound option is on. It follows the option
// as the player switches it and stops with the lobby.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"

namespace swerve {

class LobbyMusic : public ComponentT<LobbyMusic> {
public:
    // ---- editor values ----
    AudioClip music{"lobby_music"};
    float volume = 0.5f;  // under the buttons' clicks

    bool IsPlaying() const { return playing; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Follow();
    bool playing = false;
};

}  // namespace swerve
