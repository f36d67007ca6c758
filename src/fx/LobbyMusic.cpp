/*
 * Keeps the lobby loop in step with the sound option by comparing the option with the last state
 * applied, so the backend is called on changes, not per frame.
 */
#include "fx/LobbyMusic.h"

#include "platform/audio/IAudioBackend.h"
#include "run/OptionManager.h"

namespace swerve {

void LobbyMusic::Start() { Follow(); }

void LobbyMusic::Update() { Follow(); }

void LobbyMusic::Follow() {
    const bool on = OptionManager::IsSfxOn();
    if (on == playing) return;
    IAudioBackend* backend = engine().Service<IAudioBackend>();
    // Returns with playing unchanged, so the next Update tries again.
    if (!backend) return;
    if (on) {
        backend->PlayLoop(object().handle(), volume, music);
    } else {
        backend->StopLoop(object().handle());
    }
    playing = on;
}

void LobbyMusic::OnDestroy() {
    if (!playing) return;
    if (IAudioBackend* backend = engine().Service<IAudioBackend>()) backend->StopLoop(object().handle());
    playing = false;
}

}  // namespace swerve
