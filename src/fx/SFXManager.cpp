/*
 * Plays one-shot clips and vibrates the device, each request first checking its own option. Awake
 * settles which instance is registered as the service and has that one preload its clips, so that
 * instance is the one other code finds. Signals go to the source in ados and ball hits to a source
 * the caller passes in; kinds with a list of clips pick one through soundRandom.
 */
#include "fx/SFXManager.h"

#include <algorithm>

#include "platform/audio/IAudioBackend.h"
#include "platform/device/IDevice.h"
#include "run/OptionManager.h"

namespace swerve {

void SFXManager::Awake() {
    const SFXManager* instance = engine().Service<SFXManager>();
    if (instance && instance != this) {
        // A copy that came with a later screen: the first player keeps playing.
        engine().Destroy(object());
        return;
    }
    engine().Provide<SFXManager>(this);
    engine().DontDestroyOnLoad(object());
    if (!ados) ados = object().GetComponent<AudioSource>();
    Preload();
}

void SFXManager::OnDestroy() {
    // A surplus copy is destroyed while the first player is registered, so only the registered
    // instance may clear the entry.
    if (engine().Service<SFXManager>() == this) engine().Provide<SFXManager>(nullptr);
}

void SFXManager::Preload() const {
    IAudioBackend* backend = engine().Service<IAudioBackend>();
    if (!backend) return;
    for (const AudioClip* clip : {&readySFX, &winSFX, &defeatSFX, &buttonSFX, &pointWonSFX, &pointLostSFX,
                                  &curveSFXs[0], &curveSFXs[1], &curveSFXs[2], &matchPointSFX}) {
        // Unset clips are skipped, so an editor value left empty is not requested from the
        // backend.
        if (*clip) backend->Preload(*clip);
    }
    for (const AudioClip& clip : racketHitPitchSFXs) {
        if (clip) backend->Preload(clip);
    }
    for (const auto* list : {&wallHitSFXs, &racketHitSFXs, &outSFXs}) {
        for (const AudioClip& clip : *list) {
            if (clip) backend->Preload(clip);
        }
    }
}

void SFXManager::PlaySFX(SFXType sfxType) {
    if (!OptionManager::IsSfxOn()) return;
    AudioSource* own = ados.Get();
    if (!own) return;
    switch (sfxType) {
        case SFXType::ready: own->PlayOneShot(readySFX); break;
        case SFXType::win: own->PlayOneShot(winSFX); break;
        case SFXType::defeat: own->PlayOneShot(defeatSFX); break;
        case SFXType::button: own->PlayOneShot(buttonSFX); break;
        case SFXType::outBall: PlayRandom(*own, outSFXs); break;
        case SFXType::pointWon: own->PlayOneShot(pointWonSFX); break;
        case SFXType::pointLost: own->PlayOneShot(pointLostSFX); break;
        case SFXType::curve1: own->PlayOneShot(curveSFXs[0]); break;
        case SFXType::curve2: own->PlayOneShot(curveSFXs[1]); break;
        case SFXType::curve3: own->PlayOneShot(curveSFXs[2]); break;
        case SFXType::matchPoint: own->PlayOneShot(matchPointSFX); break;
        default: break;
    }
}

void SFXManager::PlayBallSFX(AudioSource* ballSource, SFXType sfxType, int pitchStep) {
    if (!OptionManager::IsSfxOn() || !ballSource) return;
    switch (sfxType) {
        case SFXType::hitRacket: {
            // With no base clip the raised pitches stay silent too, and no draw is made.
            if (racketHitSFXs.empty()) return;
            const int index = soundRandom.Range(0, int(racketHitSFXs.size()));
            // Steps past the last raised clip use that clip: with 7 clips, step 9 becomes 7 and
            // reads index 6. Step 0 or below takes the drawn base clip.
            const int step = std::min(pitchStep, int(racketHitPitchSFXs.size()));
            ballSource->PlayOneShot(step > 0 ? racketHitPitchSFXs[std::size_t(step - 1)]
                                             : racketHitSFXs[std::size_t(index)]);
            break;
        }
        case SFXType::hitWall: PlayRandom(*ballSource, wallHitSFXs); break;
        default: break;
    }
}

int SFXManager::RacketHitPitchStep(float forwardSpeed, int combo) {
    // Written so that NaN gives step 0.
    const float bySpeed = forwardSpeed > 9.0f ? (forwardSpeed - 9.0f) / 2.0f : 0.0f;
    // The speed share is capped before the cast to int, so a huge speed cannot overflow it. At
    // speed 14 and combo 5 the shares are 2.5 cut to 2 and 5 / 2 = 2, giving step 4, which
    // PlayBallSFX plays from index 3. A negative combo counts as 0.
    const int step =
        int(std::min(bySpeed, float(HIT_PITCH_STEPS))) + std::max(0, std::min(combo, 2 * HIT_PITCH_STEPS)) / 2;
    return std::min(step, HIT_PITCH_STEPS - 1);
}

void SFXManager::PlayRandom(AudioSource& source, const std::vector<AudioClip>& clips) {
    if (clips.empty()) return;
    const int index = soundRandom.Range(0, int(clips.size()));
    source.PlayOneShot(clips[std::size_t(index)]);
}

void SFXManager::VibrateRacketHit(bool isMine) {
    if (!isMine || !OptionManager::IsVibrateOn()) return;
    if (IDevice* device = IDevice::Active()) device->Vibrate(HIT_VIBRATE_MS);
}

void SFXManager::VibratePointLost() {
    if (!OptionManager::IsVibrateOn()) return;
    if (IDevice* device = IDevice::Active()) device->Vibrate(POINT_LOST_VIBRATE_MS);
}

}  // namespace swerve
