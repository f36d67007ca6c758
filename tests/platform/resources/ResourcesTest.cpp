/*
 * Checks how resource names are turned into files under one root folder, and how that root is
 * found. The first tests build a small tree in a temporary folder and call LoadText and
 * LoadAllSprites on it, looking at what is returned and at the lines logged for names that are
 * refused or lead nowhere. The later ones call FindRootFrom with different sets of existing
 * folders to fix its order of search. They change the environment and the working folder of the
 * whole process, so the fixtures save both in SetUp and put them back in TearDown.
 */
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "support/TempDir.h"

namespace swerve {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces an existing file. The bytes are written by length in
// binary mode, so zeros and line endings arrive unchanged.
void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A temp folder holding resources/ (the root) and, beside it, files a bad name could reach.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = temp_.path();
        root_ = base_ / "resources";
        fs::create_directories(root_);
        // Collects lines of every level. The sink refers to this fixture, so TearDown has to
        // restore the previous one before the object is destroyed.
        previousSink_ = Log::SetSink([this](LogLevel, std::string_view text) { lines_.emplace_back(text); });
    }
    void TearDown() override { Log::SetSink(std::move(previousSink_)); }

    test::TempDir temp_{"resources"};
    fs::path base_;
    fs::path root_;
    std::vector<std::string> lines_;
    Log::Sink previousSink_;
};

TEST_F(ResourcesTest, LoadTextTriesCsvTxtJsonThenTheBareName) {
    // The length is given because the text contains a zero byte, where construction from a plain
    // literal would stop: 3 bytes of byte order mark and 10 of text make 13. LoadText must return
    // all of them untouched, leaving the mark and the line endings to its caller.
    const std::string exact = std::string(
        "\xEF\xBB\xBF"
        "a,b\r\nc,\0d\r",
        13);
    WriteFile(root_ / "Data/ai_difficulty.csv", exact);
    WriteFile(root_ / "Data/both.csv", "csv");
    WriteFile(root_ / "Data/both.txt", "txt");
    WriteFile(root_ / "Data/notes.txt", "txt");
    WriteFile(root_ / "Data/notes.json", "json");
    WriteFile(root_ / "Data/cfg.json", "json");
    WriteFile(root_ / "Data/plain", "plain");
    WriteFile(root_ / "Data/empty.csv", "");
    fs::create_directories(root_ / "Data/folderlike.csv");  // not a file: the next extension counts
    WriteFile(root_ / "Data/folderlike.txt", "txt");
    WriteFile(root_ / "Sprite/NationalFlag/readme.txt", "deep");

    const struct {
        const char* name;
        // An empty file gives an empty string, while nullopt means that no file was found, which
        // includes a name that leads to a folder. A name that already has its extension is found
        // by the last attempt, the bare name.
        std::optional<std::string> expected;
    } cases[] = {
        {"Data\\ai_difficulty", exact},
        {"Data/ai_difficulty", exact},
        {"Data\\ai_difficulty.csv", exact},
        {"Data\\both", "csv"},
        {"Data\\notes", "txt"},
        {"Data\\cfg", "json"},
        {"Data\\plain", "plain"},
        {"Data\\empty", ""},
        {"Data\\folderlike", "txt"},
        {"Sprite\\NationalFlag\\readme", "deep"},
        {"Data\\missing", std::nullopt},
        {"Data", std::nullopt},
        {"data\\ai_difficulty", std::nullopt},  // names are case-sensitive, as on the phone
    };
    Resources resources(root_);
    for (const auto& c : cases) {
        EXPECT_EQ(resources.LoadText(c.name), c.expected) << c.name;
    }
}

TEST_F(ResourcesTest, NamesThatWouldLeaveTheRootAreRefusedAndLogged) {
    WriteFile(base_ / "secret.csv", "outside");
    WriteFile(root_ / "Data/inside.csv", "inside");
    // Any ".." is refused, even in "Data/../inside", which would stay under the root. The last
    // name holds a zero byte after "Data\inside"; if it were cut there it would find the existing
    // file, so it has to be refused whole.
    const std::string names[] = {
        "..\\secret",
        "Data\\..\\..\\secret",
        "Data/../inside",
        "\\secret",
        "/" + base_.string() + "/secret",
        "",
        std::string("Data\\inside\0x", 13),
    };
    Resources resources(root_);
    for (const std::string& name : names) {
        // Emptied for each name so that the count below belongs to a single call.
        lines_.clear();
        EXPECT_EQ(resources.LoadText(name), std::nullopt) << name;
        // Checked before LoadAllSprites runs, which gets the same name and may log lines of its
        // own.
        EXPECT_EQ(lines_.size(), 1u) << name;
        EXPECT_TRUE(resources.LoadAllSprites(name).empty()) << name;
    }
}

TEST_F(ResourcesTest, LoadAllSpritesListsPngFilesInByteOrderOfTheirNames) {
    const fs::path flags = root_ / "Sprite/NationalFlag";
    // The extension is matched without regard to case, so "c.PNG" counts, while "png" has no
    // extension and is left out. The files contain only their own names, so listing them must not
    // depend on valid image data.
    for (const char* file : {"b.png", "a.png", "A.png", "a-b.png", "10.png", "9.png", "c.PNG", "z.png", "\xC3\xA9.png",
                             "d.jpg", "png", "notes.txt"}) {
        WriteFile(flags / file, file);
    }
    // A folder whose name ends in .png must not be listed as a sprite.
    fs::create_directories(flags / "e.png");
    WriteFile(flags / "inner/f.png", "nested files are not part of the folder");

    Resources resources(root_);
    std::vector<SpriteAsset> sprites = resources.LoadAllSprites("Sprite\\NationalFlag");
    std::vector<std::string> names;
    for (const SpriteAsset& sprite : sprites) {
        names.push_back(sprite.name);
        EXPECT_EQ(sprite.path.parent_path(), flags);
        EXPECT_EQ(sprite.path.stem().string(), sprite.name);
    }
    // '-' (0x2D) sorts before '.', digits are not read as numbers, upper case before lower, UTF-8 last.
    const std::vector<std::string> expected = {"10", "9", "A", "a-b", "a", "b", "c", "z", "\xC3\xA9"};
    // The order is that of the full file names: "a-b.png" comes before "a.png", although sorting
    // the bare names would put "a" first.
    EXPECT_EQ(names, expected);

    lines_.clear();
    EXPECT_TRUE(resources.LoadAllSprites("Sprite\\Missing").empty());
    // A missing folder is not an error for the caller, but it leaves one line in the log.
    EXPECT_EQ(lines_.size(), 1u);
}

// FindRoot's order of places, on a layout of bin/ (the executable's folder) under two levels of
// build folders, and a working folder of its own.
class ResourcesFindRootTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        // The base fixture's root lies three levels above the executable's folder. It is removed
        // so that only folders a test creates itself can be found.
        fs::remove_all(root_);
        // Copied into a string before the variable is unset, as the pointer from getenv may not
        // stay valid after that.
        if (const char* env = std::getenv("SWERVE_RESOURCES")) savedEnv_ = env;
        unsetenv("SWERVE_RESOURCES");
        savedCwd_ = fs::current_path();
        exeFolder_ = base_ / "top/build/bin";
        fs::create_directories(exeFolder_);
        fs::create_directories(base_ / "cwd");
        fs::current_path(base_ / "cwd");
    }
    void TearDown() override {
        // Leaves the temporary tree before the fixture gives it up.
        fs::current_path(savedCwd_);
        if (savedEnv_) {
            setenv("SWERVE_RESOURCES", savedEnv_->c_str(), 1);
        } else {
            // The variable was not set before the test, which is different from being set to an
            // empty value.
            unsetenv("SWERVE_RESOURCES");
        }
        ResourcesTest::TearDown();
    }

    std::optional<std::string> savedEnv_;
    fs::path savedCwd_;
    fs::path exeFolder_;
};

TEST_F(ResourcesFindRootTest, FirstExistingPlaceWinsAndAWrongExplicitChoiceIsAnError) {
    const fs::path beside = base_ / "top/build/bin/resources";
    const fs::path up1 = base_ / "top/build/resources";
    const fs::path up2 = base_ / "top/resources";
    const fs::path inCwd = base_ / "cwd/resources";
    const fs::path chosen = base_ / "chosen";
    const fs::path fromEnv = base_ / "env";
    const fs::path missing = base_ / "missing";
    const struct {
        const char* name;
        std::vector<fs::path> existing;
        std::optional<fs::path> override;
        std::optional<fs::path> env;
        // An explicit choice that does not exist throws instead of falling through: the missing
        // override fails even though the environment's folder and the one beside the executable
        // are there. An empty override is still an override, unlike nullopt, and throws as well.
        std::optional<fs::path> expected;  // nullopt: throws
    } cases[] = {
        {"override first", {chosen, fromEnv, beside}, chosen, fromEnv, chosen},
        {"environment next", {fromEnv, beside, inCwd}, std::nullopt, fromEnv, fromEnv},
        {"beside the executable", {beside, up1, up2, inCwd}, std::nullopt, std::nullopt, beside},
        {"one level up", {up1, up2, inCwd}, std::nullopt, std::nullopt, up1},
        {"two levels up", {up2, inCwd}, std::nullopt, std::nullopt, up2},
        {"working folder last", {inCwd}, std::nullopt, std::nullopt, inCwd},
        {"nowhere", {}, std::nullopt, std::nullopt, std::nullopt},
        {"missing override", {fromEnv, beside}, missing, fromEnv, std::nullopt},
        {"missing environment folder", {beside}, std::nullopt, missing, std::nullopt},
        {"empty override", {beside}, fs::path(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case created, so each case sees only its own folders.
        for (const fs::path& folder : {beside, up1, up2, inCwd, chosen, fromEnv}) fs::remove_all(folder);
        for (const fs::path& folder : c.existing) fs::create_directories(folder);
        if (c.env) {
            setenv("SWERVE_RESOURCES", c.env->c_str(), 1);
        } else {
            unsetenv("SWERVE_RESOURCES");
        }
        std::optional<std::string> override;
        if (c.override) override = c.override->string();
        if (c.expected) {
            // The result is expected in canonical form, with links resolved, so the expected path
            // is put into the same form. That call needs the folder to exist, which holds for
            // every expected path in the table.
            EXPECT_EQ(Resources::FindRootFrom(override, exeFolder_), fs::canonical(*c.expected));
        } else {
            EXPECT_THROW(Resources::FindRootFrom(override, exeFolder_), std::runtime_error);
        }
    }
}

TEST_F(ResourcesFindRootTest, ErrorNamesEveryPlaceTried) {
    try {
        // SetUp has unset the variable and created no resources folder, so the search goes through
        // all four places and fails at each.
        Resources::FindRootFrom(std::nullopt, exeFolder_);
        FAIL() << "no resource folder exists";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        for (const fs::path& place : {base_ / "top/build/bin/resources", base_ / "top/build/resources",
                                      base_ / "top/resources", base_ / "cwd/resources"}) {
            EXPECT_NE(text.find(place.string()), std::string::npos) << place << " in " << text;
        }
    }
}

}  // namespace
}  // namespace swerve
