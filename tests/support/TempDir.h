// TempDir: a fresh folder of the test's own under the system's temporary folder, removed with all
// it holds when the TempDir goes, whatever the test's outcome. The name carries a tag and a
// random part, so tests that run at the same time (ctest -j) never share a folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace swerve::test {

class TempDir {
public:
    // Throws std::runtime_error when the folder can't be made.
    explicit TempDir(std::string_view tag = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    operator const std::filesystem::path&() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace swerve::test
