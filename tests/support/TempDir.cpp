/*
 * Creates the folder with mkdtemp on construction and deletes it in the destructor, keeping its
 * path in between.
 */
#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace swerve::test {

TempDir::TempDir(std::string_view tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("swerve-" + std::string(tag) + "-XXXXXX")).string();
    // mkdtemp fills in the six X's in place, so pattern must be writable and afterwards holds the
    // real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code a failed removal doesn't throw; an exception leaving a destructor would
    // end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace swerve::test
