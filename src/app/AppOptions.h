// AppOptions: the command line of the game. Parse() never exits; main() prints the error or help
// and exits 2 for a bad command line (see CommandLine for the rules both programs share).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/LanguageByComp.h"

namespace swerve {

// A command line that names something unusable (a data or resources folder that is not one): the
// program exits 2, as for a bad option.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AppOptions {
    static constexpr int DEFAULT_WINDOW_WIDTH = 540;  // pixels, portrait
    static constexpr int DEFAULT_WINDOW_HEIGHT = 960;

    bool help = false;
    bool headless = false;
    int64_t frames = -1;  // headless: frames to run before exiting; -1 runs until quit
    std::optional<std::string> dataDir;
    std::optional<std::string> resources;
    // Where the room server is, HOST:PORT; unset: $SWERVE_SERVER, else 127.0.0.1:7777.
    std::optional<std::string> server;
    // lobby | game; empty: the lobby.
    std::string scene;
    std::optional<uint32_t> seed;
    // Chosen in the first lobby of the run as the player would in the language panel, which a
    // first run shows over everything and which is then closed as its OK button would.
    std::optional<LanguageByComp> language;
    // A lobby panel opened in the first lobby of the run as its button would open it: "options".
    std::string panel;

    // The online service's address (http://HOST:PORT); none: $SWERVE_CLOUD_URL, else the local
    // service in the data folder.
    std::optional<std::string> cloudUrl;
    // Runs as a test build does: no analytics events, the test ad units, nothing written to a
    // production service.
    bool testMode = false;

    // The window.
    int windowWidth = DEFAULT_WINDOW_WIDTH;
    int windowHeight = DEFAULT_WINDOW_HEIGHT;
    bool fullscreen = false;
    // Runs `screenshotAfter` seconds of game on a fixed 1/60 s clock with real input ignored,
    // writes the whole window to this PNG file and exits.
    std::optional<std::string> screenshot;
    double screenshotAfter = 0;
    // Draws this many frames on the fixed clock as fast as they go and prints frame times.
    int64_t benchmarkFrames = -1;
    // A simulated player plays the player's racket through pointer events (tracker, curver), in
    // real time: for recordings and demonstrations. Empty: the player plays.
    std::string autoplay;

    // Without a window: --headless, or --frames alone.
    bool runsHeadless() const { return headless || frames >= 0; }
    // The first screen, with the default filled in.
    std::string firstScene() const { return !scene.empty() ? scene : "lobby"; }

    // The --lang codes, the text table's column names, as "eng, kor, ...".
    static std::string LanguageCodes();

    // Returns an error message for a bad command line, or nothing.
    std::optional<std::string> Parse(const std::vector<std::string>& args);
    static std::string HelpText();
};

}  // namespace swerve
