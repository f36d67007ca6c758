// The generated sounds and pictures: every clip the sound player asks for is a short 16-bit mono
// WAV that SDL decodes; every UI picture the match screen shows decodes at the size the screen
// gives it, and so does every one the lobby shows; and the committed files are what
// tools/make_assets.py makes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fx/SFXManager.h"
#include "platform/ui/Image.h"
#include "run/OptionManager.h"
#include "support/LobbyFixture.h"
#include "support/MatchFixture.h"
#include "ui/GameUICtrl.h"

// The PNG decoder the renderer uses, kept private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO_WARNINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wfloat-conversion"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace swerve::test {
namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(SWERVE_SOURCE_DIR) / "resources";

std::vector<uint8_t> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

TEST(SdlAssets, EveryClipOfTheSoundPlayerIsAShortMonoWavThatStartsAndEndsInSilence) {
    const SFXManager player;
    std::vector<AudioClip> clips = {player.readySFX, player.winSFX, player.defeatSFX, player.buttonSFX};
    for (const auto* list : {&player.wallHitSFXs, &player.racketHitSFXs, &player.outSFXs}) {
        clips.insert(clips.end(), list->begin(), list->end());
    }
    for (const AudioClip& clip : clips) {
        SCOPED_TRACE(clip.name());
        const auto file = clip.FindFile(kResources);
        ASSERT_TRUE(file) << "no file";
        ASSERT_EQ(file->extension(), ".wav");

        // The header as written: RIFF/WAVE, then "fmt " of plain PCM, then "data".
        const std::vector<uint8_t> bytes = ReadFile(*file);
        ASSERT_GE(bytes.size(), 44u);
        const uint8_t* b = bytes.data();
        ASSERT_EQ(std::string(b, b + 4), "RIFF");
        EXPECT_EQ(U32(b + 4), bytes.size() - 8) << "RIFF size";
        ASSERT_EQ(std::string(b + 8, b + 16), "WAVEfmt ");
        EXPECT_EQ(U32(b + 16), 16u);
        EXPECT_EQ(U16(b + 20), 1) << "PCM";
        EXPECT_EQ(U16(b + 22), 1) << "mono";
        EXPECT_EQ(U32(b + 24), 44100u);
        EXPECT_EQ(U32(b + 28), 44100u * 2) << "bytes per second";
        EXPECT_EQ(U16(b + 32), 2) << "block size";
        EXPECT_EQ(U16(b + 34), 16) << "bits";
        ASSERT_EQ(std::string(b + 36, b + 40), "data");
        const uint32_t dataBytes = U32(b + 40);
        ASSERT_EQ(dataBytes, bytes.size() - 44);

        // SDL reads the same.
        SDL_AudioSpec format{};
        Uint8* samples = nullptr;
        Uint32 length = 0;
        ASSERT_NE(SDL_LoadWAV(file->c_str(), &format, &samples, &length), nullptr) << SDL_GetError();
        EXPECT_EQ(format.freq, 44100);
        EXPECT_EQ(format.channels, 1);
        EXPECT_EQ(format.format, AUDIO_S16LSB);
        EXPECT_EQ(length, dataBytes);

        const size_t count = length / 2;
        const double seconds = double(count) / 44100.0;
        EXPECT_GE(seconds, 0.03);
        EXPECT_LE(seconds, 1.5) << "a sound effect, not music";
        int peak = 0;
        for (size_t i = 0; i < count; ++i) {
            const int s = int16_t(U16(samples + 2 * i));
            peak = std::max(peak, s < 0 ? -s : s);
        }
        EXPECT_GT(peak, 32767 / 10) << "audible";
        EXPECT_LT(peak, 32767) << "never clipped";
        // Starting or stopping away from zero clicks.
        EXPECT_LE(std::abs(int16_t(U16(samples))), 64);
        EXPECT_LE(std::abs(int16_t(U16(samples + 2 * (count - 1)))), 64);
        SDL_FreeWAV(samples);
    }
}

// Each UI picture in sprites (by path) decodes at its sprite's size, with transparency: clear at
// the corners and solid somewhere, a picture on a clear ground rather than an empty one.
// Returns the paths it looked at.
std::set<std::string> ExpectUiPicturesDecodeAtTheirSize(const std::map<std::string, Sprite>& sprites) {
    std::set<std::string> seen;
    for (const auto& [path, sprite] : sprites) {
        if (!path.starts_with("UI/")) continue;
        SCOPED_TRACE(path);
        seen.insert(path);
        int w = 0, h = 0, channels = 0;
        stbi_uc* rgba = stbi_load((kResources / path).c_str(), &w, &h, &channels, 4);
        EXPECT_NE(rgba, nullptr) << stbi_failure_reason();
        if (!rgba) continue;
        EXPECT_EQ(w, sprite.width());
        EXPECT_EQ(h, sprite.height());
        EXPECT_EQ(channels, 4) << "drawn with transparency";
        const auto alpha = [&](int x, int y) { return rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(w - 1, h - 1), 0);
        int solid = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) solid += alpha(x, y) == 255 ? 1 : 0;
        }
        EXPECT_GT(solid, w * h / 50);
        stbi_image_free(rgba);
    }
    return seen;
}

// Every picture an Image of the scene shows, by path: the same picture may be shown many times.
std::map<std::string, Sprite> ShownSprites(Engine& engine) {
    std::map<std::string, Sprite> sprites;
    for (const Image* image : engine.FindObjectsOfType<Image>(true)) {
        if (image->sprite) sprites[image->sprite.path()] = image->sprite;
    }
    return sprites;
}

class SdlAssetsMatchTest : public MatchFixture {};

TEST_F(SdlAssetsMatchTest, EveryUiPictureOfTheMatchScreenDecodesAtTheSizeItIsShownAt) {
    OpenMatch();
    std::map<std::string, Sprite> sprites = ShownSprites(*engine);
    const GameUICtrl* display = engine->FindObjectOfType<GameUICtrl>(true);
    ASSERT_NE(display, nullptr);
    for (const Sprite& s : display->curveSprite) sprites[s.path()] = s;

    EXPECT_EQ(ExpectUiPicturesDecodeAtTheirSize(sprites).size(), 8u)
        << "life and its outline, three curve notices, joystick base and knob, the steering hint's pointer";
}

class SdlAssetsLobbyTest : public LobbyFixture {};

TEST_F(SdlAssetsLobbyTest, EveryUiPictureOfTheLobbyDecodesAtTheSizeItIsShownAt) {
    OpenLobby();
    // The shown pictures, and the ones swapped in later: a flag cell's two looks and each
    // switch's two states.
    std::map<std::string, Sprite> sprites = ShownSprites(*engine);
    const LobbyUICtrl& lobby = Lobby();
    for (const Sprite* s : {&lobby.flag_bgSprite, &lobby.flag_selectBgSprite}) sprites[s->path()] = *s;
    const OptionManager* options = engine->FindObjectOfType<OptionManager>(true);
    ASSERT_NE(options, nullptr);
    for (const auto* pair : {&options->sfxSprites, &options->vibrateSprites, &options->followPointerSprites}) {
        for (const Sprite& s : *pair) sprites[s.path()] = s;
    }

    const std::set<std::string> expected = {
        "UI/flag_bg.png",          "UI/flag_select_bg.png",   "UI/icon_sfx_on.png",   "UI/icon_sfx_off.png",
        "UI/icon_vibrate_on.png",  "UI/icon_vibrate_off.png", "UI/spinner.png",       "UI/racket_body.png",
        "UI/racket_rim.png",       "UI/joystick_base.png",    "UI/joystick_knob.png", "UI/icon_pointer_on.png",
        "UI/icon_pointer_off.png",
    };
    EXPECT_EQ(ExpectUiPicturesDecodeAtTheirSize(sprites), expected);
}

TEST(SdlAssets, TheCommittedFilesAreWhatTheScriptMakes) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const std::string command =
        "python3 '" SWERVE_SOURCE_DIR "/tools/make_assets.py' --check --out '" + kResources.string() + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << "run python3 tools/make_assets.py and commit its output";
}

}  // namespace
}  // namespace swerve::test
