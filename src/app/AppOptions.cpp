/*
 * Turns the program's arguments into the fields of AppOptions and builds the help text. Parse
 * registers one handler per option with a CommandLine; each handler checks its own value and
 * stores it or returns a message. Rules that involve several options are tested after the whole
 * line has been read, so the order of the arguments doesn't matter to them. The language codes in
 * the help, in the --lang error and in the --lang check all come from LanguageColumnName, so they
 * can't drift apart.
 */
#include "app/AppOptions.h"

#include <charconv>
#include <cmath>

#include "app/CommandLine.h"
#include "platform/net/ServerAddress.h"
#include "platform/services/CloudUrl.h"
#include "run/LanguageByComp.h"

namespace swerve {

namespace {
// True only if the whole text is one number that fits T. from_chars skips no leading spaces and
// takes no plus sign. When false is returned because of trailing text, out already holds the
// leading number, so a caller that passes a field directly must give up on the options.
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // Both tests are needed: "12x" parses 12 without an error but stops before the end, while an
    // empty text or a number too large for T sets ec.
    return ec == std::errc() && ptr == end;
}

// "WIDTHxHEIGHT", each 1..16384.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    // "540x960" splits into "540" and "960". A second x, as in "540x960x2", leaves "960x2" for the
    // height, which ParseNumber refuses.
    if (!ParseNumber(text.substr(0, x), w) || !ParseNumber(text.substr(x + 1), h)) return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    // Written only once both numbers have passed, so a bad size leaves the caller's width and
    // height as they were.
    width = w;
    height = h;
    return true;
}
// Exact, case-sensitive match. The cast relies on the enum's values running from 0 to
// LANGUAGE_COUNT - 1 without gaps.
std::optional<LanguageByComp> LanguageOf(const std::string& code) {
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        const auto language = static_cast<LanguageByComp>(i);
        if (LanguageColumnName(language) == code) return language;
    }
    return std::nullopt;
}
}  // namespace

std::string AppOptions::LanguageCodes() {
    std::string codes;
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        if (i > 0) codes += ", ";
        codes += LanguageColumnName(static_cast<LanguageByComp>(i));
    }
    return codes;
}

std::string AppOptions::HelpText() {
    // The codes, wrapped under the option's text.
    std::string codes = "                      CODE:";
    for (int i = 0, column = int(codes.size()); i < LANGUAGE_COUNT; ++i) {
        std::string code(LanguageColumnName(static_cast<LanguageByComp>(i)));
        if (i + 1 < LANGUAGE_COUNT) code += ',';
        // The 1 is the space before the code, and the code's size includes its comma, so no line
        // passes column 88 unless a single code is too long for it. With three-letter codes a line
        // starts at 27 and takes twelve, ending at 27 + 12 x 5 = 87; a thirteenth would reach 92
        // and wraps.
        if (column + 1 + int(code.size()) > 88) {
            codes += "\n                           ";
            column = 27;
        }
        codes += ' ' + code;
        column += 1 + int(code.size());
    }
    codes += '\n';
    // The defaults named here, such as 540x960, are plain text: a change to the constants in
    // AppOptions must be repeated by hand. The inserted codes end with their own newline, so
    // --panel starts on a fresh line.
    return "Usage: swerve [options]\n"
           "\n"
           "A 3D arcade game for one player against the computer or a friend online.\n"
           "\n"
           "Options:\n"
           "  --help              show this help and exit\n"
           "  --headless          run without a window, sound or input\n"
           "  --frames N          run N frames (1/60 s of game time each, as fast as possible)\n"
           "                      without a window, then quit and exit 0\n"
           "  --data-dir DIR      folder of the preference store and local data\n"
           "                      (default: $SWERVE_DATA_DIR, else $XDG_DATA_HOME/swerve,\n"
           "                      else ~/.local/share/swerve)\n"
           "  --resources DIR     folder of the game's resources (default: $SWERVE_RESOURCES,\n"
           "                      else the resources folder next to the program)\n"
           "  --server HOST:PORT  the room server of online play (default: $SWERVE_SERVER,\n"
           "                      else 127.0.0.1:7777)\n"
           "  --scene NAME        first screen: lobby (default) or game (a match against the\n"
           "                      computer at once)\n"
           "  --seed N            seed of the shared random generator (default: from the clock)\n"
           "  --lang CODE         choose the language in the first lobby of the run as the\n"
           "                      language panel does (applied and stored at once); a first\n"
           "                      run's language panel is then closed as its OK button would,\n"
           "                      so the lobby shows.\n" +
           codes +
           "  --panel options     open the options panel in the first lobby of the run, as its\n"
           "                      button would (for screenshots; closes a first run's language\n"
           "                      panel first, keeping the stored language)\n"
           "  --panel room-code   create a private room on the room server and show its code panel\n"
           "  --cloud URL         the online service, http://HOST:PORT (default: $SWERVE_CLOUD_URL,\n"
           "                      else a local service kept in the data folder)\n"
           "  --test-mode         run as a test build: no analytics, test ads, and nothing written\n"
           "                      to a service that calls itself production\n"
           "\n"
           "The window (F11 switches full screen, F12 saves a screenshot to the data folder):\n"
           "  --window WxH        window size in pixels (default: 540x960)\n"
           "  --fullscreen        start in full screen\n"
           "  --screenshot FILE   run --after seconds of game on a fixed 1/60 s clock, real input\n"
           "                      ignored, write the whole window to FILE (PNG) and exit 0\n"
           "  --after SECONDS     how long to run before the screenshot (default: 0)\n"
           "  --benchmark-frames N  draw N frames on the fixed clock as fast as they go and print\n"
           "                      the median frame time\n"
           "  --autoplay KIND     the simulator's player (tracker, curver) plays the racket in real\n"
           "                      time, for recordings; the pointer still works\n"
           "With no display, set SDL_VIDEODRIVER=offscreen: the window is drawn in memory.\n";
}

// Handlers write straight into this object, so after an error it may hold part of the command line
// and should not be used to start the game.
std::optional<std::string> AppOptions::Parse(const std::vector<std::string>& args) {
    // The values alone can't show that an option was given: --window 540x960 and --after 0 both
    // equal the defaults.
    bool windowGiven = false, afterGiven = false;
    const auto error = [](std::string text) { return std::optional<std::string>(std::move(text)); };
    CommandLine line;
    line.Flag({"--help", "-h"}, [&] { help = true; });
    line.Flag({"--headless"}, [&] { headless = true; });
    line.Value({"--frames"}, "a number of frames", [&](const std::string& v) -> std::optional<std::string> {
        // A negative count is refused because -1 is the field's mark for running until quit. 0 is
        // accepted and still selects a run without a window.
        if (!ParseNumber(v, frames) || frames < 0) return error("--frames needs a whole number of frames, 0 or more");
        return std::nullopt;
    });
    line.Value({"--data-dir"}, "a folder", [&](const std::string& v) -> std::optional<std::string> {
        if (v.empty()) return error("--data-dir needs a folder");
        dataDir = v;
        return std::nullopt;
    });
    line.Value({"--resources"}, "a folder", [&](const std::string& v) -> std::optional<std::string> {
        if (v.empty()) return error("--resources needs a folder");
        resources = v;
        return std::nullopt;
    });
    line.Value({"--server"}, "HOST:PORT", [&](const std::string& v) -> std::optional<std::string> {
        net::ServerAddress address;
        std::string why;
        // Parsed only to report a bad address early under the option's name. The text itself is
        // kept, and Application parses it again when it sets up the transport.
        if (!net::ServerAddress::Parse(v, address, why)) return error("--server: " + why);
        server = v;
        return std::nullopt;
    });
    line.Value({"--scene"}, "lobby or game", [&](const std::string& v) -> std::optional<std::string> {
        if (v != "lobby" && v != "game") return error("--scene takes lobby or game");
        scene = v;
        return std::nullopt;
    });
    line.Value({"--seed"}, "a number", [&](const std::string& v) -> std::optional<std::string> {
        uint32_t s = 0;
        // The type of s sets the range: from_chars refuses a minus sign for an unsigned type and
        // reports 4294967296 as out of range.
        if (!ParseNumber(v, s)) return error("--seed needs a whole number from 0 to 4294967295");
        seed = s;
        return std::nullopt;
    });
    line.Value({"--lang"}, "a language code", [&](const std::string& v) -> std::optional<std::string> {
        language = LanguageOf(v);
        if (!language) return error("--lang takes one of " + LanguageCodes());
        return std::nullopt;
    });
    line.Value({"--panel"}, "a panel name", [&](const std::string& v) -> std::optional<std::string> {
        // LobbyStartChoices compares against these same names, so a name added only here would be
        // accepted and then do nothing.
        if (v != "options" && v != "room-code") return error("--panel takes options or room-code");
        panel = v;
        return std::nullopt;
    });
    line.Value({"--cloud"}, "an address", [&](const std::string& v) -> std::optional<std::string> {
        std::string why;
        // Used as a check only: the normalized form is dropped and the address is stored as typed.
        if (!cloud::NormalizeServiceUrl(v, &why)) return error("--cloud: " + why);
        cloudUrl = v;
        return std::nullopt;
    });
    line.Flag({"--test-mode"}, [&] { testMode = true; });
    line.Value({"--window"}, "a size", [&](const std::string& v) -> std::optional<std::string> {
        if (!ParseSize(v, windowWidth, windowHeight))
            return error("--window needs a size such as 540x960 (1 to 16384 each)");
        windowGiven = true;
        return std::nullopt;
    });
    line.Flag({"--fullscreen"}, [&] {
        fullscreen = true;
        // Counts as a window option, so --fullscreen is refused together with --headless or
        // --frames as well.
        windowGiven = true;
    });
    line.Value({"--screenshot"}, "a file name", [&](const std::string& v) -> std::optional<std::string> {
        if (v.empty()) return error("--screenshot needs a file name");
        screenshot = v;
        return std::nullopt;
    });
    line.Value({"--after"}, "a number of seconds", [&](const std::string& v) -> std::optional<std::string> {
        double s = 0;
        // from_chars also reads "nan" and "inf" for a double. NaN would pass both range
        // comparisons, so isfinite has to catch it.
        if (!ParseNumber(v, s) || !std::isfinite(s) || s < 0 || s > 86400) {
            return error("--after needs a number of seconds from 0 to 86400");
        }
        screenshotAfter = s;
        afterGiven = true;
        return std::nullopt;
    });
    line.Value({"--benchmark-frames"}, "a number of frames", [&](const std::string& v) -> std::optional<std::string> {
        if (!ParseNumber(v, benchmarkFrames) || benchmarkFrames < 1)
            return error("--benchmark-frames needs a number of frames, 1 or more");
        return std::nullopt;
    });
    line.Value({"--autoplay"}, "a player", [&](const std::string& v) -> std::optional<std::string> {
        if (v != "tracker" && v != "curver") return error("--autoplay needs tracker or curver");
        autoplay = v;
        return std::nullopt;
    });
    if (auto bad = line.Parse(args)) return *bad + " (see --help)";
    // --frames alone also counts as headless, so --frames 60 with --screenshot is refused: without
    // a window there is no renderer to capture from. --after is left to the next check, which
    // refuses it without --screenshot.
    if (runsHeadless() && (windowGiven || screenshot || benchmarkFrames >= 0 || !autoplay.empty())) {
        return "--window, --fullscreen, --screenshot, --benchmark-frames and --autoplay need the window; drop "
               "--headless and --frames";
    }
    if (afterGiven && !screenshot) return "--after goes with --screenshot";
    // Each of the two quits the game at its own frame count, so one would end the run before the
    // other had finished.
    if (screenshot && benchmarkFrames >= 0) return "--screenshot and --benchmark-frames are separate runs; give one";
    return std::nullopt;
}

}  // namespace swerve
