// SFXManager: the game's one sound effect player. It lives for the whole run (the first copy
// survives screen changes; a copy that a later screen brings removes itself) and plays one-shot
// clips by kind: the round's signals on the player's own source, the ball's hits on the ball's
// source so that they come from the ball. It also carries the racket-hit vibration.
//
// The sound option is read at every request: while it is off nothing plays and no random draw is
// made. The random clip choices draw from the player's own generator, one integer draw per choice
// (also from a list of one clip), none for the kinds that have a single clip. Never from the
// engine's shared generator: a networked match seeds that alike on both devices and relies on both
// making the same draws in the same order, which two players with different sound options would
// not do.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fx/SFXType.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"

namespace swerve {

class SFXManager : public ComponentT<SFXManager> {
public:
    static constexpr int64_t HIT_VIBRATE_MS = 35;
    // A lost point is felt longer than a hit.
    static constexpr int64_t POINT_LOST_VIBRATE_MS = 120;
    // The racket hit's pitch steps (hit_racket, then hit_racket_1 … _7, two semitones apart).
    static constexpr int HIT_PITCH_STEPS = 8;

    // ---- editor values ----
    // The player's own source for everything but ball hits; when unset, the source on this object.
    Ref<AudioSource> ados;
    AudioClip readySFX{"ready"};
    AudioClip winSFX{"win"};
    AudioClip defeatSFX{"defeat"};
    AudioClip buttonSFX{"button"};
    std::vector<AudioClip> wallHitSFXs{AudioClip("hit_wall")};
    std::vector<AudioClip> racketHitSFXs{AudioClip("hit_racket")};
    std::vector<AudioClip> outSFXs{AudioClip("out_1"), AudioClip("out_2")};
    AudioClip pointWonSFX{"point_won"};
    AudioClip pointLostSFX{"point_lost"};
    std::array<AudioClip, 3> curveSFXs{AudioClip("curve_1"), AudioClip("curve_2"), AudioClip("curve_3")};
    AudioClip matchPointSFX{"match_point"};
    // hitRacket's clip by pitch step; step 0 is the one of racketHitSFXs the draw chooses.
    std::array<AudioClip, HIT_PITCH_STEPS - 1> racketHitPitchSFXs{
        AudioClip("hit_racket_1"), AudioClip("hit_racket_2"), AudioClip("hit_racket_3"), AudioClip("hit_racket_4"),
        AudioClip("hit_racket_5"), AudioClip("hit_racket_6"), AudioClip("hit_racket_7")};

    // The generator of the clip choices (tests replay it).
    Random& SoundRandom() { return soundRandom; }

    // ready, win, defeat, button, pointWon, pointLost, curve1..3: their clip; outBall: one of
    // outSFXs; on the own source. Any other kind plays nothing.
    void PlaySFX(SFXType sfxType);
    // hitRacket: one of racketHitSFXs; hitWall: one of wallHitSFXs; on the given source (the
    // ball's). Any other kind, or no source, plays nothing. A pitch step above 0 plays hitRacket
    // that many steps higher (the draw is made all the same, so the draws do not depend on it).
    void PlayBallSFX(AudioSource* ballSource, SFXType sfxType, int pitchStep = 0);
    // The hit's pitch step for a ball at forwardSpeed (world units per second along z) and a
    // combo count: a step for each 2 units above the serve's 9, and one for every two combos; at
    // most HIT_PITCH_STEPS - 1.
    static int RacketHitPitchStep(float forwardSpeed, int combo);

    // The racket's hit reaction calls this: the local player's racket vibrates the device for
    // HIT_VIBRATE_MS while the vibration option is on; other rackets never do. Needs no instance.
    static void VibrateRacketHit(bool isMine);
    // The point's pause calls this when the local player lost the point.
    static void VibratePointLost();

    void Awake() override;
    void OnDestroy() override;

private:
    // Plays one entry chosen with one draw; an empty list plays nothing and draws nothing.
    void PlayRandom(AudioSource& source, const std::vector<AudioClip>& clips);
    void Preload() const;

    Random soundRandom{0x50u};
};

}  // namespace swerve
