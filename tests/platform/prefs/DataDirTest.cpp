/*
 * Checks how DataDir::Resolve picks the data folder, creates it and reports failure. The fixture
 * gives each test a temporary folder as both base_ and working directory, with the three
 * environment variables unset, and restores the process afterwards, since variables and working
 * directory belong to the whole process. The tests set the variables or pass a command line value,
 * call Resolve, and compare the returned path with the file system or catch the error.
 */
#include "platform/prefs/DataDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace swerve {
namespace {

namespace fs = std::filesystem;

// Every variable DataDir reads is saved, cleared for the test, and put back.
class DataDirTest : public ::testing::Test {
protected:
    static constexpr const char* VARIABLES[] = {"SWERVE_DATA_DIR", "XDG_DATA_HOME", "HOME"};

    void SetUp() override {
        base_ = temp_.path();
        for (std::size_t i = 0; i < std::size(VARIABLES); ++i) {
            // saved_[i] belongs to VARIABLES[i]. The text is copied before unsetenv, because the
            // pointer from getenv need not stay valid once the environment changes.
            if (const char* value = std::getenv(VARIABLES[i])) saved_[i] = value;
            unsetenv(VARIABLES[i]);
        }
        savedCwd_ = fs::current_path();
        // A relative path wrongly taken up lands here, not in the checkout.
        fs::current_path(base_);
    }
    void TearDown() override {
        // Members are destroyed after TearDown, so the process has left the folder by the time
        // temp_ goes.
        fs::current_path(savedCwd_);
        for (std::size_t i = 0; i < std::size(VARIABLES); ++i) {
            // An empty optional means the variable was not set at all, which differs from being
            // set to "", so it is unset again and not written back as empty.
            if (saved_[i]) {
                setenv(VARIABLES[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(VARIABLES[i]);
            }
        }
    }

    test::TempDir temp_{"datadir"};
    fs::path base_;
    std::optional<std::string> saved_[std::size(VARIABLES)];
    fs::path savedCwd_;
};

TEST_F(DataDirTest, FirstGivenPlaceWinsAndIsCreatedWithItsParents) {
    const struct {
        const char* name;
        std::optional<std::string> commandLine;
        const char* dataDirEnv;
        const char* xdg;
        const char* home;
        fs::path expected;  // under base_
    } cases[] = {
        {"command line first", "cl/deep", "env", "xdg-unused", "home", "cl/deep"},
        {"then SWERVE_DATA_DIR", std::nullopt, "env/deep", "xdg-unused", "home", "env/deep"},
        {"then XDG_DATA_HOME", std::nullopt, nullptr, "xdg", "home", "xdg/swerve"},
        {"then HOME", std::nullopt, nullptr, nullptr, "home", "home/.local/share/swerve"},
        {"empty variables count as unset", std::nullopt, "", "", "home", "home/.local/share/swerve"},
        {"relative XDG_DATA_HOME is ignored", std::nullopt, nullptr, "=relative/xdg", "home",
         "home/.local/share/swerve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values name places under base_, except "" and those starting with '=' (used as written).
        auto set = [&](const char* variable, const char* value) {
            if (value == nullptr) {
                unsetenv(variable);
                return;
            }
            // With "env/deep" the variable becomes base_/env/deep, "=relative/xdg" gives the plain
            // relative text, "" stays empty, and nullptr has already left it unset.
            std::string text = value;
            if (text.starts_with("=")) {
                text.erase(0, 1);
            } else if (!text.empty()) {
                text = (base_ / text).string();
            }
            setenv(variable, text.c_str(), 1);
        };
        set("SWERVE_DATA_DIR", c.dataDirEnv);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        std::optional<std::string> commandLine;
        if (c.commandLine) commandLine = (base_ / *c.commandLine).string();

        fs::path folder = DataDir::Resolve(commandLine);
        EXPECT_EQ(folder, base_ / c.expected);
        EXPECT_TRUE(fs::is_directory(folder));
        // Resolving again finds the folder that is now there.
        EXPECT_EQ(DataDir::Resolve(commandLine), folder);
    }
}

TEST_F(DataDirTest, RelativeCommandLineValueBecomesAbsolute) {
    // A relative value is resolved against the working directory, which SetUp has made base_.
    fs::path folder = DataDir::Resolve(std::string("saves"));
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_EQ(folder, base_ / "saves");
    EXPECT_TRUE(fs::is_directory(base_ / "saves"));
}

TEST_F(DataDirTest, FolderThatCannotBeMadeIsAnErrorWithPathAndReason) {
    // The temporary stream closes at the end of this statement, so the file is on disk before
    // Resolve runs into it.
    std::ofstream(base_ / "file") << "a file, not a folder";
    const struct {
        const char* name;
        // An empty command line value is an error, unlike an empty variable, which falls through
        // to the next place.
        std::string value;
    } cases[] = {
        {"a file stands in the way", (base_ / "file" / "swerve").string()},
        {"the place is a file", (base_ / "file").string()},
        {"empty value", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DataDir::Resolve(c.value);
            ADD_FAILURE() << "no error";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.path1().string(), c.value);
            EXPECT_TRUE(error.code());
            // Searching for an empty string succeeds in any text, so the check would prove nothing
            // for the empty value.
            if (!c.value.empty()) {
                EXPECT_NE(std::string(error.what()).find(c.value), std::string::npos) << error.what();
            }
        }
    }
}

}  // namespace
}  // namespace swerve
