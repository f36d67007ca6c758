// The mixer backend on SDL's dummy audio device: clips decode once, one-shots overlap each on a
// channel of its own at the volume asked, busy channels grow and then give way, a clip without a
// usable file is reported once, and the game's own clips all decode.
#include "platform/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fx/SFXManager.h"
#include "platform/core/Log.h"
#include "support/HeapCounter.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;

// A 16-bit mono WAV of a quiet 440 Hz tone.
void WriteWav(const fs::path& file, double seconds) {
    const uint32_t rate = 44100;
    const uint32_t frames = uint32_t(seconds * rate);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        samples[i] = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
    }
    const uint32_t dataBytes = frames * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(dataBytes));
}

// A resource root with a long clip (it plays on through a whole case), a file that is no sound,
// and no file at all for "missing"; SDL's dummy device; the log captured.
class SdlAudioTest : public ::testing::Test {
protected:
    static constexpr const char* kLong = "long";

    SdlAudioTest() {
        root = temp_.path();
        fs::create_directories(root / "Sounds");
        WriteWav(root / "Sounds" / "long.wav", 3.0);
        std::ofstream(root / "Sounds" / "broken.wav") << "RIFF but not really a sound";
        previousSink_ = Log::SetSink([this](LogLevel, std::string_view line) { log.emplace_back(line); });
    }
    ~SdlAudioTest() override {
        audio.reset();
        Log::SetSink(previousSink_);
    }

    void SetUp() override { OpenOrSkip(root); }

    void OpenOrSkip(const fs::path& resourceRoot, SdlAudio::Settings settings = {}) {
        // The dummy device plays nothing aloud but mixes in real time, so channels end as they would.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        audio = std::make_unique<SdlAudio>(resourceRoot, settings);
        if (!audio->Open()) GTEST_SKIP() << "no audio device, even the dummy one: " << SDL_GetError();
    }

    // The volume of every channel that is playing, in channel order.
    std::vector<int> PlayingVolumes() const {
        std::vector<int> volumes;
        for (int i = 0; i < audio->channelCount(); ++i) {
            if (Mix_Playing(i)) volumes.push_back(Mix_Volume(i, -1));
        }
        return volumes;
    }
    int LogLinesWith(const std::string& word) const {
        int n = 0;
        for (const std::string& line : log) n += line.find(word) != std::string::npos ? 1 : 0;
        return n;
    }

    TempDir temp_{"sdl-audio"};
    fs::path root;
    std::unique_ptr<SdlAudio> audio;
    std::vector<std::string> log;

private:
    Log::Sink previousSink_;
};

TEST_F(SdlAudioTest, OneShotsOverlapEachAtItsOwnVolume) {
    const AudioClip clip(kLong);
    ASSERT_TRUE(audio->Preload(clip));
    const ObjectHandle source{1, 1};
    const struct {
        float volume;
        int mixVolume;  // 0 plays nothing
    } plays[] = {
        {1.0f, MIX_MAX_VOLUME},
        {0.5f, 64},
        {0.25f, 32},
        {2.0f, MIX_MAX_VOLUME},
        {0.0f, 0},
        {-1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    std::vector<int> expected;
    for (const auto& p : plays) {
        audio->PlayOneShot(source, p.volume, clip);
        if (p.mixVolume) expected.push_back(p.mixVolume);
    }
    EXPECT_EQ(PlayingVolumes(), expected) << "the same clip from one source plays over itself";
}

TEST_F(SdlAudioTest, BusyChannelsDoubleUpToTheLimitThenTheOldestGivesWay) {
    audio.reset();
    OpenOrSkip(root, SdlAudio::Settings{44100, 1024, 2});
    const AudioClip clip(kLong);
    ASSERT_EQ(audio->channelCount(), 2);
    audio->PlayOneShot({}, 1.0f, clip);
    SDL_Delay(5);  // the mixer tells start times apart by the millisecond
    for (int i = 0; i < 2; ++i) audio->PlayOneShot({}, 1.0f, clip);
    EXPECT_EQ(audio->channelCount(), 4);
    EXPECT_EQ(Mix_Playing(-1), 3);

    for (int i = 3; i < SdlAudio::MAX_CHANNELS; ++i) audio->PlayOneShot({}, 1.0f, clip);
    ASSERT_EQ(audio->channelCount(), SdlAudio::MAX_CHANNELS);
    ASSERT_EQ(Mix_Playing(-1), SdlAudio::MAX_CHANNELS);
    // Full: a quieter play takes the channel of the first sound, which started longest ago.
    audio->PlayOneShot({}, 0.5f, clip);
    EXPECT_EQ(audio->channelCount(), SdlAudio::MAX_CHANNELS);
    EXPECT_EQ(Mix_Playing(-1), SdlAudio::MAX_CHANNELS);
    EXPECT_EQ(Mix_Volume(0, -1), 64);
}

TEST_F(SdlAudioTest, AClipWithoutAUsableFileIsReportedOnceAndPlaysNothing) {
    const AudioClip missing("missing"), broken("broken"), none;
    EXPECT_FALSE(audio->Preload(missing));
    EXPECT_FALSE(audio->Preload(broken));
    EXPECT_FALSE(audio->Preload(none));
    for (int i = 0; i < 3; ++i) {
        audio->PlayOneShot({}, 1.0f, missing);
        audio->PlayOneShot({}, 1.0f, broken);
        audio->PlayOneShot({}, 1.0f, none);
        EXPECT_FALSE(audio->Preload(missing));
    }
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(LogLinesWith("\"missing\""), 1);
    EXPECT_EQ(LogLinesWith("\"broken\""), 1);
    EXPECT_EQ(log.size(), 2u);

    // A clip never preloaded decodes on its first play.
    audio->PlayOneShot({}, 1.0f, AudioClip(kLong));
    EXPECT_EQ(Mix_Playing(-1), 1);
}

TEST_F(SdlAudioTest, ClosedItIsSilentAndOpenedAgainItDecodesAgain) {
    const AudioClip clip(kLong);
    audio->Close();
    EXPECT_FALSE(audio->isOpen());
    EXPECT_EQ(audio->channelCount(), 0);
    EXPECT_TRUE(audio->Preload(clip)) << "the file is there; it decodes once a device is open";
    EXPECT_FALSE(audio->Preload(AudioClip("missing")));
    audio->PlayOneShot({}, 1.0f, clip);

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(audio->Open());
        audio->PlayOneShot({}, 1.0f, clip);
        EXPECT_EQ(Mix_Playing(-1), 1) << "round " << round;
        audio->Close();
        audio->Close();  // twice is harmless
    }
    EXPECT_EQ(LogLinesWith("\"missing\""), 1);
}

TEST_F(SdlAudioTest, PlayingALoadedClipAllocatesNothing) {
    const AudioClip clip(kLong);
    ASSERT_TRUE(audio->Preload(clip));
    audio->PlayOneShot({}, 1.0f, clip);
    const long long before = HeapAllocations();
    for (int i = 0; i < 200; ++i) {
        audio->PlayOneShot({}, 0.8f, clip);
        if (i % 8 == 7) Mix_HaltChannel(-1);  // a rally's worth at a time, within the channels
    }
    EXPECT_EQ(HeapAllocations() - before, 0);
}

TEST_F(SdlAudioTest, TheGamesOwnClipsAllDecodeAndPlay) {
    audio.reset();
    OpenOrSkip(fs::path(SWERVE_SOURCE_DIR) / "resources");
    // The names the sound player asks for, from its own defaults.
    const SFXManager player;
    std::vector<AudioClip> clips = {player.readySFX, player.winSFX, player.defeatSFX, player.buttonSFX};
    for (const auto* list : {&player.wallHitSFXs, &player.racketHitSFXs, &player.outSFXs}) {
        clips.insert(clips.end(), list->begin(), list->end());
    }
    ASSERT_EQ(clips.size(), 8u);
    for (const AudioClip& clip : clips) {
        EXPECT_TRUE(audio->Preload(clip)) << clip.name();
        audio->PlayOneShot({}, 1.0f, clip);
    }
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(Mix_Playing(-1), 8);
}

}  // namespace
}  // namespace swerve::test
