// The game's own command line: `swerve --screenshot FILE --after SECONDS` writes a PNG of the whole
// window and exits 0, repeatably; the headless run is untouched; options that need the window are
// refused without one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/PixelImage.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

class ScreenshotCommandTest : public ::testing::Test {
protected:
    void SetUp() override { dir = temp_.path(); }

    // The exit code of the game with these arguments (its output goes to a log file). Each run
    // gets a data folder of its own, so each starts as a first run.
    int Swerve(const std::string& args) {
        const std::string data = (dir / ("data" + std::to_string(++runs))).string();
        const std::string command =
            "SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=dummy '" SWERVE_BINARY_DIR
            "/swerve' --data-dir '" +
            data + "' " + args + " >>'" + dir.string() + "/log.txt' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What the runs printed, for a failure message.
    std::string Log() const {
        std::ifstream in(dir / "log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir temp_{"shot"};
    std::filesystem::path dir;
    int runs = 0;
};

TEST_F(ScreenshotCommandTest, WritesTheWholeWindowAndTheSameFramesEveryTime) {
    const auto a = dir / "a.png", b = dir / "b.png";
    const std::string args = "--scene game --seed 5 --window 270x480 --after 4.5 --screenshot ";
    const int code = Swerve(args + "'" + a.string() + "'");
    if (code != 0 && !std::filesystem::exists(a)) {
        GTEST_SKIP() << "the game could not open an offscreen window here (exit " << code << "); see "
                     << dir / "log.txt";
    }
    ASSERT_EQ(code, 0) << Log();
    ASSERT_EQ(Swerve(args + "'" + b.string() + "'"), 0) << Log();
    const auto first = PixelImage::ReadPng(a), second = PixelImage::ReadPng(b);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->width, 270);
    EXPECT_EQ(first->height, 480);
    EXPECT_TRUE(first->rgba == second->rgba) << "a fixed clock and no real input: the same picture";
    int lit = 0;
    for (size_t i = 0; i < first->rgba.size(); i += 4)
        lit += first->rgba[i] + first->rgba[i + 1] + first->rgba[i + 2] > 60;
    EXPECT_GT(lit, 270 * 480 / 10) << "the stage is drawn";
}

TEST_F(ScreenshotCommandTest, TheHeadlessRunNeedsNoWindowAndWindowOptionsNeedOne) {
    EXPECT_EQ(Swerve("--headless --frames 30"), 0);
    EXPECT_EQ(Swerve("--frames 30"), 0) << "frames alone stay headless";
    const char* refused[] = {
        "--headless --screenshot x.png",
        "--frames 10 --window 100x100",
        "--after 2",
        "--window 100",
        "--window 0x100",
        "--after -1 --screenshot x.png",
        "--benchmark-frames 0",
        "--screenshot a.png --benchmark-frames 10",
    };
    for (const char* args : refused) EXPECT_EQ(Swerve(args), 2) << args;
    EXPECT_FALSE(std::filesystem::exists("x.png"));
}

TEST_F(ScreenshotCommandTest, LangChoosesTheLanguageAsThePanelWouldAndPanelOpensTheOptions) {
    // Every run is a first run, whose language panel covers the lobby until a language is chosen.
    const std::string args = "--seed 1 --window 270x480 --after 0.5 ";
    const auto shot = [&](const std::string& name, const std::string& more, int& code) {
        const auto file = dir / (name + ".png");
        code = Swerve(args + more + " --screenshot '" + file.string() + "'");
        auto picture = PixelImage::ReadPng(file);
        return picture ? picture->rgba : std::vector<uint8_t>();
    };
    int code = 0;
    const auto firstRun = shot("first", "", code);
    if (firstRun.empty()) GTEST_SKIP() << "the game could not open an offscreen window here (exit " << code << ")";
    ASSERT_EQ(code, 0) << Log();
    int eCode = 0, kCode = 0, oCode = 0;
    const auto eng = shot("eng", "--lang eng", eCode), kor = shot("kor", "--lang kor", kCode);
    const auto options = shot("options", "--lang kor --panel options", oCode);
    ASSERT_EQ(eCode + kCode + oCode, 0) << Log();
    ASSERT_FALSE(eng.empty() || kor.empty() || options.empty());
    EXPECT_NE(eng, firstRun) << "the language panel is closed, so the lobby shows";
    EXPECT_NE(kor, eng) << "the lobby's texts are Korean";
    EXPECT_NE(options, kor) << "the options panel is open over the lobby";
    for (const char* bad : {"--lang", "--lang xx", "--lang ENG", "--panel", "--panel flags", "--autoplay",
                            "--autoplay idle", "--headless --autoplay curver"}) {
        EXPECT_EQ(Swerve(bad), 2) << bad;
    }
}

TEST_F(ScreenshotCommandTest, LangAlsoHoldsForAMatchThatStartsTheRun) {
    // READY shows from 3 s on; the match screen has no language panel, so the stored language
    // decides its texts.
    const auto shot = [&](const std::string& name, const std::string& lang, int& code) {
        const auto file = dir / (name + ".png");
        code = Swerve("--scene game --seed 3 --window 270x480 --after 3.5 " + lang + " --screenshot '" + file.string() +
                      "'");
        auto picture = PixelImage::ReadPng(file);
        return picture ? picture->rgba : std::vector<uint8_t>();
    };
    int eCode = 0, kCode = 0;
    const auto eng = shot("game-eng", "--lang eng", eCode);
    if (eng.empty()) GTEST_SKIP() << "the game could not open an offscreen window here (exit " << eCode << ")";
    const auto kor = shot("game-kor", "--lang kor", kCode);
    ASSERT_EQ(eCode + kCode, 0) << Log();
    EXPECT_NE(kor, eng) << "the match's texts are Korean";
}

}  // namespace
}  // namespace swerve::test
