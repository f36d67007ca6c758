// AppOptions: the command line of the game. Parse() never exits; main() prints the error or help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swerve {

struct AppOptions {
    bool help = false;
    bool headless = false;
    int64_t frames = -1;  // headless: frames to run before exiting; -1 runs until quit
    std::optional<std::string> dataDir;
    std::optional<std::string> resources;
    std::string scene = "lobby";  // lobby | game
    std::optional<uint32_t> seed;

    // Returns an error message for a bad command line, or nothing.
    std::optional<std::string> Parse(const std::vector<std::string>& args);
    static std::string HelpText();
};

}  // namespace swerve
