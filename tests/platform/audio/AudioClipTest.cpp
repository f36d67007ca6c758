/*
 * Checks how a clip's name is turned into a file under the Sounds folder. A temporary tree is
 * filled with small files, then FindFile is asked for each name and has to give the expected path
 * or nothing. The files hold a single character, so the lookup cannot depend on valid sound data.
 */
#include "platform/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

namespace swerve {
namespace {

namespace fs = std::filesystem;

TEST(AudioClipFile, WavIsPreferredThenOggAndNamesNeverLeaveTheFolder) {
    const test::TempDir temp("sounds");
    const fs::path& root = temp.path();
    fs::create_directories(root / "Sounds" / "sub");
    for (const char* file : {"both.wav", "both.ogg", "ogg_only.ogg", "sub/inner.wav"}) {
        std::ofstream(root / "Sounds" / file) << "x";
    }
    fs::create_directories(root / "Sounds" / "folder.wav");  // a folder is not a clip
    // Exists, so "../outside" gives nothing because of its form, not for lack of a file; the same
    // goes for sub/inner.wav.
    std::ofstream(root / "outside.wav") << "x";

    const struct {
        AudioClip clip;
        const char* expected;  // relative to Sounds, or null for none
    } cases[] = {
        {AudioClip("both"), "both.wav"},
        {AudioClip("ogg_only"), "ogg_only.ogg"},
        {AudioClip("missing"), nullptr},
        {AudioClip("folder"), nullptr},
        {AudioClip("sub/inner"), nullptr},
        {AudioClip("..\\outside"), nullptr},
        {AudioClip("../outside"), nullptr},
        {AudioClip(""), nullptr},
        {AudioClip(), nullptr},
    };
    for (const auto& c : cases) {
        const auto found = c.clip.FindFile(root);
        if (c.expected) {
            EXPECT_EQ(found, root / "Sounds" / c.expected) << c.clip.name();
        } else {
            EXPECT_EQ(found, std::nullopt) << c.clip.name();
        }
    }
}

}  // namespace
}  // namespace swerve
