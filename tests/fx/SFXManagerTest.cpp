/*
 * Checks which clip the sound player sends to which audio source, when it draws random numbers or
 * preloads clips, when it vibrates, and how the audio source itself treats volume and missing
 * pieces. Requests pass from the player or the lobby buttons through a source into a recording
 * backend, whose list of plays the tests read back; vibrations are read from a recording device in
 * the same way. That list grows until a test clears it, so clears come before the counts that need
 * them. The sound and vibration options are shared state, set to on before each test.
 */
#include "fx/SFXManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fx/LobbySFX.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/RecordingAudioBackend.h"
#include "platform/device/RecordingDevice.h"
#include "run/OptionManager.h"
#include "support/EngineFixture.h"
#include "support/HeapCounter.h"

namespace swerve {
namespace {

// The persistent sound player with its own source, a ball with its source, recording backends
// and both options on.
class SFXManagerTest : public test::EngineFixture {
protected:
    SFXManagerTest() {
        engine->Provide<IAudioBackend>(&audio);
        engine->Provide<IDevice>(&device);
        // The options are reached without any object, and tests below switch them off, so both are
        // set here rather than relying on what an earlier test left.
        OptionManager::sfxIdx() = 1;
        OptionManager::vibrateIdx() = 1;
        player = MakePlayer();
        Object& ball = engine->CreateObject("Ball");
        ballSource = ball.AddComponent<AudioSource>();
        engine->random().InitState(20240611);
    }
    // The engine holds pointers to audio and device, which are members of this class and are
    // destroyed before the base class's members. Ending the engine here keeps both alive while its
    // objects are torn down. A test that has already reset the engine is fine, as resetting an
    // empty pointer does nothing.
    ~SFXManagerTest() override { engine.reset(); }

    // Builds on whatever engine is current, so the scene test can call it again after replacing
    // the engine. The source is added first, so it is already on the object when the player
    // arrives. The list sizes of two, three and two matter: the preload count and the check on
    // distinct racket clips depend on them.
    SFXManager* MakePlayer() {
        Object& o = engine->CreateObject("SFXManager");
        o.AddComponent<AudioSource>();
        return o.AddComponent<SFXManager>([](SFXManager& m) {
            m.readySFX = AudioClip("ready");
            m.winSFX = AudioClip("win");
            m.defeatSFX = AudioClip("defeat");
            m.buttonSFX = AudioClip("button");
            m.wallHitSFXs = {AudioClip("wall_a"), AudioClip("wall_b")};
            m.racketHitSFXs = {AudioClip("racket_a"), AudioClip("racket_b"), AudioClip("racket_c")};
            m.outSFXs = {AudioClip("out_a"), AudioClip("out_b")};
        });
    }
    ObjectHandle OwnSource() const { return player->object().handle(); }

    RecordingAudioBackend audio;
    RecordingDevice device;
    SFXManager* player = nullptr;
    AudioSource* ballSource = nullptr;
};

TEST_F(SFXManagerTest, EachKindPlaysItsClipOnItsSourceAndNothingElse) {
    enum class Via { PlaySFX, PlayBallSFX };
    const std::vector<AudioClip> none;
    // A row with both pointers null expects silence, which covers kinds sent through the wrong
    // call and a value outside the enum. The point and curve clip names are not set in MakePlayer,
    // so the player has to supply them itself. The choices point at the player's own lists, so
    // they follow its contents.
    const struct {
        Via via;
        SFXType type;
        const char* fixedClip;                  // the kind's single clip, or null
        const std::vector<AudioClip>* choices;  // the list one clip is drawn from, or null
    } cases[] = {
        {Via::PlaySFX, SFXType::ready, "ready", nullptr},
        {Via::PlaySFX, SFXType::win, "win", nullptr},
        {Via::PlaySFX, SFXType::defeat, "defeat", nullptr},
        {Via::PlaySFX, SFXType::button, "button", nullptr},
        {Via::PlaySFX, SFXType::outBall, nullptr, &player->outSFXs},
        {Via::PlaySFX, SFXType::hitWall, nullptr, nullptr},
        {Via::PlaySFX, SFXType::hitRacket, nullptr, nullptr},
        {Via::PlaySFX, SFXType::pointWon, "point_won", nullptr},
        {Via::PlaySFX, SFXType::pointLost, "point_lost", nullptr},
        {Via::PlaySFX, SFXType::curve1, "curve_1", nullptr},
        {Via::PlaySFX, SFXType::curve2, "curve_2", nullptr},
        {Via::PlaySFX, SFXType::curve3, "curve_3", nullptr},
        {Via::PlayBallSFX, SFXType::curve1, nullptr, nullptr},
        {Via::PlaySFX, SFXType(99), nullptr, nullptr},
        {Via::PlayBallSFX, SFXType::hitRacket, nullptr, &player->racketHitSFXs},
        {Via::PlayBallSFX, SFXType::hitWall, nullptr, &player->wallHitSFXs},
        {Via::PlayBallSFX, SFXType::ready, nullptr, nullptr},
        {Via::PlayBallSFX, SFXType::win, nullptr, nullptr},
        {Via::PlayBallSFX, SFXType::defeat, nullptr, nullptr},
        {Via::PlayBallSFX, SFXType::outBall, nullptr, nullptr},
        {Via::PlayBallSFX, SFXType::button, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.via == Via::PlaySFX ? "PlaySFX " : "PlayBallSFX ") << int(c.type));
        audio.plays.clear();
        // The choice must be the sound generator's next integer draw over the list, and the shared
        // generator (seeded alike on both devices of a networked match) must not move.
        Random replica = player->SoundRandom();
        const uint64_t drawsBefore = player->SoundRandom().DrawCount();
        const Random::State shared = engine->random().GetState();
        std::optional<std::string> expected;
        if (c.fixedClip) expected = c.fixedClip;
        // The replica is a copy, so drawing from it leaves the player's generator where it was.
        // For the three racket clips the draw is Range(0, 3), and its result, 0, 1 or 2, is the
        // index of the clip the player must pick.
        if (c.choices) expected = (*c.choices)[size_t(replica.Range(0, int(c.choices->size())))].name();

        if (c.via == Via::PlaySFX) {
            player->PlaySFX(c.type);
        } else {
            player->PlayBallSFX(ballSource, c.type);
        }

        // Checked before the silent rows leave the loop, so a request that plays nothing is also
        // held to drawing nothing. Fixed clips must not draw either.
        EXPECT_EQ(player->SoundRandom().DrawCount() - drawsBefore, c.choices ? 1u : 0u);
        EXPECT_TRUE(engine->random().GetState() == shared);
        if (!expected) {
            EXPECT_TRUE(audio.plays.empty());
            continue;
        }
        ASSERT_EQ(audio.plays.size(), 1u);
        EXPECT_EQ(audio.plays[0].clip.name(), *expected);
        EXPECT_EQ(audio.plays[0].source, c.via == Via::PlaySFX ? OwnSource() : ballSource->object().handle());
    }
}

TEST_F(SFXManagerTest, WhileSoundIsOffNothingPlaysAndNothingIsDrawn) {
    OptionManager::sfxIdx() = 0;
    const uint64_t drawsBefore = player->SoundRandom().DrawCount();
    // Walks the enum by number up to and including curve3; a kind added after it would need this
    // bound moved.
    for (int type = 0; type <= int(SFXType::curve3); ++type) {
        player->PlaySFX(SFXType(type));
        player->PlayBallSFX(ballSource, SFXType(type));
    }
    EXPECT_TRUE(audio.plays.empty());
    // An unchanged count means the option is tested before a clip is chosen, not just before it is
    // played.
    EXPECT_EQ(player->SoundRandom().DrawCount(), drawsBefore);

    // The option is read at every request: switching it on takes effect with the next one.
    OptionManager::sfxIdx() = 1;
    player->PlayBallSFX(ballSource, SFXType::hitWall);
    EXPECT_EQ(audio.plays.size(), 1u);
}

TEST_F(SFXManagerTest, AListOfOneAlwaysPlaysItsClipAndEveryEntryOfALongerListCanPlay) {
    player->wallHitSFXs = {AudioClip("only")};
    const uint64_t drawsBefore = player->SoundRandom().DrawCount();
    for (int i = 0; i < 40; ++i) player->PlayBallSFX(ballSource, SFXType::hitWall);
    for (const auto& play : audio.plays) EXPECT_EQ(play.clip.name(), "only");
    EXPECT_EQ(player->SoundRandom().DrawCount() - drawsBefore, 40u);  // a list of one still draws

    audio.plays.clear();
    std::map<std::string, int> seen;
    for (int i = 0; i < 300; ++i) player->PlayBallSFX(ballSource, SFXType::hitRacket);
    for (const auto& play : audio.plays) ++seen[play.clip.name()];
    EXPECT_EQ(seen.size(), 3u);
    // 300 draws over three clips average 100 each, with a standard deviation of about 8, so a
    // floor of 50 leaves wide room for chance yet catches a badly skewed choice.
    for (const char* name : {"racket_a", "racket_b", "racket_c"}) EXPECT_GT(seen[name], 50) << name;

    // An empty list is a missing editor value: nothing plays and nothing is drawn.
    player->outSFXs.clear();
    audio.plays.clear();
    const uint64_t drawsAtEmpty = player->SoundRandom().DrawCount();
    player->PlaySFX(SFXType::outBall);
    EXPECT_TRUE(audio.plays.empty());
    EXPECT_EQ(player->SoundRandom().DrawCount(), drawsAtEmpty);
}

TEST_F(SFXManagerTest, OverlappingSoundsAreAllPlayedAndPlayingAllocatesNothing) {
    // Room is set aside first, so the recorder's own list does not grow inside the measured
    // stretch and get counted.
    audio.plays.reserve(64);
    const long long before = test::HeapAllocations();
    player->PlayBallSFX(ballSource, SFXType::hitRacket);
    player->PlayBallSFX(ballSource, SFXType::hitWall);
    player->PlaySFX(SFXType::outBall);
    player->PlaySFX(SFXType::ready);
    EXPECT_EQ(test::HeapAllocations() - before, 0);
    // Same frame, same source twice: a new sound never replaces the one before.
    ASSERT_EQ(audio.plays.size(), 4u);
    EXPECT_EQ(audio.plays[0].source, audio.plays[1].source);
}

// Scenes that each bring their own copy of the persistent player, as every screen does.
TEST_F(SFXManagerTest, ALaterCopyRemovesItselfAndTheFirstKeepsPlayingAcrossScreens) {
    // Drops anything the fixture's player may have preloaded, so the counts below belong to the
    // lobby's copies alone.
    audio.preloaded.clear();
    // From here player and ballSource point into a destroyed engine, so this test must use only
    // objects it finds in the new one.
    engine.reset();
    engine = std::make_unique<Engine>(&clock);
    engine->Provide<IAudioBackend>(&audio);
    SFXManager* copy = nullptr;
    engine->RegisterScene("Lobby", [&](Engine&) {
        copy = MakePlayer();
        engine->CreateObject("LobbyButtons").AddComponent<LobbySFX>();
    });
    engine->LoadScene("Lobby");
    Step();
    SFXManager* first = engine->Service<SFXManager>();
    ASSERT_NE(first, nullptr);
    // Valid only after the first load: the second one runs the scene builder again and points copy
    // at the duplicate that removes itself.
    EXPECT_EQ(first, copy);
    // Its clips were loaded ahead, once, so no request waits on a file.
    // The four signals, the five feedback clips and the match point's, the hit's seven higher
    // pitches, then the three lists.
    EXPECT_EQ(audio.preloaded.size(), 4u + 6u + 7u + 2u + 3u + 2u);

    engine->LoadScene("Lobby");
    Step();
    Step();
    EXPECT_EQ(engine->Service<SFXManager>(), first);
    EXPECT_EQ(engine->FindObjectsOfType<SFXManager>().size(), 1u);
    // Still the 24 of the first load, so the duplicate preloaded nothing before it went.
    EXPECT_EQ(audio.preloaded.size(), 24u);

    audio.plays.clear();
    engine->FindObjectOfType<LobbySFX>()->OnPlayBtnSFX();
    ASSERT_EQ(audio.plays.size(), 1u);
    EXPECT_EQ(audio.plays[0].clip.name(), "button");
    EXPECT_EQ(audio.plays[0].source, first->object().handle());

    engine.reset();
    Engine next;
    // A registration kept outside the engine would show up here as a pointer to a destroyed
    // player.
    EXPECT_EQ(next.Service<SFXManager>(), nullptr);  // the next run starts fresh
}

TEST_F(SFXManagerTest, OnlyTheLocalRacketVibratesAndOnlyWhileVibrationIsOn) {
    const struct {
        bool isMine;
        int vibrateIdx;
        bool vibrates;
    } cases[] = {
        {true, 1, true},
        {false, 1, false},
        {true, 0, false},
        {false, 0, false},
    };
    for (const auto& c : cases) {
        device.vibrations.clear();
        OptionManager::vibrateIdx() = c.vibrateIdx;
        SFXManager::VibrateRacketHit(c.isMine);
        // Asserted rather than expected, because the next check reads the first entry.
        ASSERT_EQ(device.vibrations.size(), c.vibrates ? 1u : 0u) << c.isMine << " " << c.vibrateIdx;
        if (c.vibrates) {
            EXPECT_EQ(device.vibrations[0].milliseconds, 35);
        }
    }
    // Vibration does not depend on the sound option.
    device.vibrations.clear();
    OptionManager::vibrateIdx() = 1;
    OptionManager::sfxIdx() = 0;
    SFXManager::VibrateRacketHit(true);
    EXPECT_EQ(device.vibrations.size(), 1u);
}

// ---- the audio source under the players -----------------------------------------------------

TEST_F(SFXManagerTest, ASourcePlaysAtItsVolumeTimesTheScaleWithinZeroToOne) {
    // Every comparison with NaN is false, so a clamp that only tests for below zero and above one
    // would let it through; it has to come out as silence. Of the other rows, 0.8 x 2 = 1.6 is cut
    // to 1 and -1 is raised to 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float volume;
        float scale;
        float expected;
    } cases[] = {
        {1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.5f},  {1.0f, 0.25f, 0.25f}, {0.0f, 1.0f, 0.0f},
        {0.8f, 2.0f, 1.0f}, {-1.0f, 1.0f, 0.0f}, {nan, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        audio.plays.clear();
        ballSource->volume = c.volume;
        ballSource->PlayOneShot(AudioClip("x"), c.scale);
        // A volume of zero still reaches the backend as one play; it is not dropped.
        ASSERT_EQ(audio.plays.size(), 1u);
        EXPECT_EQ(audio.plays[0].volume, c.expected) << c.volume << " x " << c.scale;
    }
    // Moves real time on, so a time stamp left at its starting value could not pass the check
    // below.
    Step(0.5);
    audio.plays.clear();
    ballSource->volume = 1.0f;
    ballSource->PlayOneShot(AudioClip("x"));
    EXPECT_EQ(audio.plays.at(0).realTime, engine->realTime());
}

TEST_F(SFXManagerTest, ASourcePlaysNothingWhenDisabledInactiveWithoutClipOrBackend) {
    ballSource->SetEnabled(false);
    ballSource->PlayOneShot(AudioClip("x"));
    // Each obstacle is removed before the next is tried, so every silent call has a single cause.
    ballSource->SetEnabled(true);
    ballSource->object().SetActive(false);
    ballSource->PlayOneShot(AudioClip("x"));
    ballSource->object().SetActive(true);
    ballSource->PlayOneShot(AudioClip());
    EXPECT_TRUE(audio.plays.empty());

    engine->Provide<IAudioBackend>(nullptr);
    player->PlaySFX(SFXType::ready);  // headless without sound: dropped, no crash
    engine->Provide<IAudioBackend>(&audio);
    EXPECT_TRUE(audio.plays.empty());
}

}  // namespace
}  // namespace swerve
