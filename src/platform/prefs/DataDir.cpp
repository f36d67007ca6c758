/*
 * Picks the first usable folder candidate, makes it absolute, creates it and checks that it really
 * is a folder. Resolve drives the steps and Choose ranks the candidates, touching no folder
 * itself. A missing candidate is an empty optional that lets the next one be tried, while failures
 * leave as filesystem_error.
 */
#include "platform/prefs/DataDir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace swerve {
namespace {

std::optional<std::string> NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> HomeFolder() {
    if (auto home = NonEmptyEnv("HOME")) return home;
    // Services and some launchers start the game without HOME; the account still has a home.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user id without an account entry also returns 0, with found left null, so both are tested.
    // pw_dir points into buffer and must be copied out before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

// An empty command line value throws instead of falling through as an empty variable does. With
// XDG_DATA_HOME=data and HOME=/home/a, the relative path is skipped and the result is
// /home/a/.local/share/swerve.
std::filesystem::path Choose(const std::optional<std::string>& commandLineValue) {
    if (commandLineValue) {
        if (commandLineValue->empty()) {
            throw std::filesystem::filesystem_error("--data-dir is empty; give a folder",
                                                    std::make_error_code(std::errc::invalid_argument));
        }
        return *commandLineValue;
    }
    if (auto fromEnv = NonEmptyEnv("SWERVE_DATA_DIR")) return *fromEnv;
    if (auto xdg = NonEmptyEnv("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
        return std::filesystem::path(*xdg) / "swerve";
    }
    if (auto home = HomeFolder()) return std::filesystem::path(*home) / ".local" / "share" / "swerve";
    throw std::filesystem::filesystem_error("no data folder: set --data-dir, SWERVE_DATA_DIR, XDG_DATA_HOME or HOME",
                                            std::make_error_code(std::errc::no_such_file_or_directory));
}

}  // namespace

std::filesystem::path DataDir::Resolve(const std::optional<std::string>& commandLineValue) {
    std::error_code error;
    // Absolute, so that a later change of the working folder cannot move the player's data.
    std::filesystem::path folder = std::filesystem::absolute(Choose(commandLineValue), error);
    if (error) throw std::filesystem::filesystem_error("cannot resolve the data folder", error);
    // An existing folder makes this return false without an error, so only the error code is
    // tested.
    std::filesystem::create_directories(folder, error);
    if (error) throw std::filesystem::filesystem_error("cannot create the data folder", folder, error);
    // The standard lets create_directories return quietly when the path exists as a file.
    if (!std::filesystem::is_directory(folder, error)) {
        throw std::filesystem::filesystem_error("the data folder is not a folder", folder,
                                                error ? error : std::make_error_code(std::errc::not_a_directory));
    }
    return folder;
}

}  // namespace swerve
