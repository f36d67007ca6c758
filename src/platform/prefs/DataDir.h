// DataDir: where the game keeps what it writes on this device (the preference store, local service
// data). First match wins:
//   1. the command line's --data-dir value
//   2. the environment variable SWERVE_DATA_DIR
//   3. $XDG_DATA_HOME/swerve (only an absolute XDG_DATA_HOME counts, as the XDG rules say)
//   4. $HOME/.local/share/swerve, HOME falling back to the account's home from the user database
// Empty values count as unset. The folder is created with its parents when missing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace swerve {

class DataDir {
public:
    // Returns the folder, existing. Throws std::filesystem::filesystem_error carrying the path and
    // the system's reason when it cannot be created or is not a folder, and when no candidate is
    // known at all (no HOME); the caller should print what() and exit non-zero, since without a
    // data folder nothing the player does could be kept.
    static std::filesystem::path Resolve(const std::optional<std::string>& commandLineValue);
};

}  // namespace swerve
