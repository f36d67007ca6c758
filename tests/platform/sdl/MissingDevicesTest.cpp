// The game on a machine without a display or a sound card, run as a user would start it: with no
// display and no driver asked for it says so in one line and exits 2 at once, an asked-for driver
// still runs, and the sound libraries' own complaints reach the terminal only as debug lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace swerve::test {
namespace {

namespace fs = std::filesystem;

struct GameRun {
    int code = -1;
    std::vector<std::string> lines;  // what the game wrote on stderr
    std::string text;
};

class MissingDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("swerve-devices-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Starts the game with `env` in front (variables to set or `-u NAME` to drop) and a fresh data
    // folder. `timeout` ends a run that hangs, which fails the test with exit code 124.
    GameRun Swerve(const std::string& env, const std::string& args) {
        const fs::path err = dir / ("stderr" + std::to_string(++runs) + ".txt");
        const std::string data = (dir / ("data" + std::to_string(runs))).string();
        const std::string command = "timeout 20 env " + env + " '" SWERVE_BINARY_DIR "/swerve' --data-dir '" + data +
                                    "' " + args + " >/dev/null 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        GameRun run;
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err);
        std::stringstream all;
        all << in.rdbuf();
        run.text = all.str();
        std::istringstream lines(run.text);
        for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
        return run;
    }

    fs::path dir;
    int runs = 0;
};

// No display server reachable, whatever the variables say, and no driver asked for.
constexpr const char* NO_DISPLAY = "-u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR SDL_AUDIODRIVER=dummy";

TEST_F(MissingDevicesTest, WithoutADisplayTheGameSaysSoInOneLineAndExits2) {
    struct Case {
        const char* env;
        const char* args;
    };
    const Case cases[] = {
        {"DISPLAY= WAYLAND_DISPLAY=", ""},
        {"DISPLAY= WAYLAND_DISPLAY=", "--scene game --after 1 --screenshot"},
        {"DISPLAY=:97 WAYLAND_DISPLAY=swerve-nowhere-0", "--benchmark-frames 10"},
    };
    const fs::path shot = dir / "shot.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " swerve " + c.args);
        std::string args = c.args;
        if (args.ends_with("--screenshot")) args += " '" + shot.string() + "'";
        const GameRun run = Swerve(std::string(NO_DISPLAY) + " " + c.env, args);
        EXPECT_EQ(run.code, 2) << run.text;
        ASSERT_EQ(run.lines.size(), 1u) << "one line and nothing from the libraries:\n" << run.text;
        const std::string& line = run.lines[0];
        EXPECT_TRUE(line.starts_with("swerve: no display")) << line;
        for (const char* wayOut : {"--headless", "SDL_VIDEODRIVER=offscreen", "--screenshot"}) {
            EXPECT_NE(line.find(wayOut), std::string::npos) << "names " << wayOut << ": " << line;
        }
    }
    EXPECT_FALSE(fs::exists(shot));
    // The way out it names works on the same machine.
    EXPECT_EQ(Swerve(std::string(NO_DISPLAY) + " DISPLAY= WAYLAND_DISPLAY=", "--headless --frames 30").code, 0);
}

TEST_F(MissingDevicesTest, AnAskedForDriverStillRuns) {
    const fs::path shot = dir / "shot.png";
    const GameRun run = Swerve(std::string(NO_DISPLAY) + " DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=offscreen",
                               "--window 90x160 --screenshot '" + shot.string() + "'");
    if (run.code == 1 && run.text.find("could not open the window") != std::string::npos) {
        GTEST_SKIP() << "no offscreen GL here: " << run.text;
    }
    EXPECT_EQ(run.code, 0) << run.text;
    EXPECT_TRUE(fs::exists(shot));
}

// ALSA with no card to open (a card number no machine has), as SDL reaches it on a server; the
// video in memory so that the audio opens as in a windowed run.
TEST_F(MissingDevicesTest, WithoutASoundCardOnlyTheGamesOneWarningShows) {
    const fs::path shot = dir / "shot.png";
    const std::string env =
        "-u SWERVE_LOG SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=alsa AUDIODEV=hw:97 ALSA_CARD=97 DISPLAY= "
        "WAYLAND_DISPLAY=";
    const std::string args = "--window 90x160 --screenshot '" + shot.string() + "'";
    const GameRun quiet = Swerve(env, args);
    if (quiet.code == 1 && quiet.text.find("could not open the window") != std::string::npos) {
        GTEST_SKIP() << "no offscreen GL here: " << quiet.text;
    }
    ASSERT_EQ(quiet.code, 0) << quiet.text;
    int warnings = 0;
    for (const std::string& line : quiet.lines) {
        EXPECT_TRUE(line.starts_with("[swerve info]") || line.starts_with("[swerve warning]"))
            << "a line the game did not write, or a debug line shown: " << line;
        if (line.starts_with("[swerve warning]")) {
            ++warnings;
            EXPECT_NE(line.find("runs silent"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(warnings, 1) << quiet.text;

    // The libraries' lines are kept, as debug lines shown on request.
    const GameRun verbose = Swerve(env + " SWERVE_LOG=debug", args);
    ASSERT_EQ(verbose.code, 0) << verbose.text;
    bool alsa = false;
    for (const std::string& line : verbose.lines) {
        EXPECT_TRUE(line.starts_with("[swerve ")) << "a line the game did not write: " << line;
        alsa = alsa || line.starts_with("[swerve debug] ALSA");
    }
    EXPECT_TRUE(alsa) << verbose.text;
}

}  // namespace
}  // namespace swerve::test
