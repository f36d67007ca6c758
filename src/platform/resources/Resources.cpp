/*
 * Turns names in the game's own form into paths under one root folder, then reads text files and
 * lists pictures there. A loading call sends its name through Resolve first and gives an empty
 * result when that refuses, so the disk is not touched for a refused name. The root is searched
 * for before an instance exists, and a failure there is thrown, while the loading calls report
 * failure through their result. An instance holds nothing but its root path, so a repeated call
 * reads the disk again.
 */
#include "platform/resources/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace swerve {
namespace {

// The first that names a regular file wins, so a.csv hides a.txt. The empty entry tries the name
// unchanged, which is how "a.csv" is found once a.csv.csv, a.csv.txt and a.csv.json are not there.
constexpr const char* TEXT_EXTENSIONS[] = {".csv", ".txt", ".json", ""};

// The error_code form answers false for a path that is missing or can't be examined instead of
// throwing, so the search in FindRootFrom can go on to its next candidate.
bool IsFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Canonical so that logs and later lookups do not depend on the working folder.
std::filesystem::path Settle(const std::filesystem::path& folder) {
    std::error_code error;
    // canonical resolves links and ".." but needs an existing folder, so callers check IsFolder
    // first. If it still fails, the absolute path is used with its links unresolved.
    std::filesystem::path settled = std::filesystem::canonical(folder, error);
    return error ? std::filesystem::absolute(folder, error) : settled;
}

std::filesystem::path ExplicitRoot(const std::string& value, const char* source) {
    // Only the override can be empty here: FindRootFrom treats an empty environment variable as
    // not set.
    if (value.empty()) throw std::runtime_error(std::string(source) + " is empty; give the resource folder");
    if (!IsFolder(value)) {
        throw std::runtime_error(std::string(source) + " \"" + value + "\" is not a folder");
    }
    return Settle(value);
}

std::filesystem::path ExecutableFolder(const char* argv0) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !self.empty()) return self.parent_path();
    // Without /proc, argv0 tells only when it holds a path; a bare name was found through PATH.
    if (argv0 != nullptr && std::string_view(argv0).find('/') != std::string_view::npos) {
        // A relative argv0 is joined to the current folder, so this holds only while the process
        // has not changed folder since it started.
        std::filesystem::path fromArgv = std::filesystem::absolute(argv0, error);
        if (!error) return fromArgv.parent_path();
    }
    // An empty path means "not known"; FindRootFrom then leaves out the candidates beside the
    // executable.
    return {};
}

}  // namespace

Resources::Resources(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<std::filesystem::path> Resources::Resolve(std::string_view name, const char* what) const {
    auto refuse = [&](const char* why) {
        Log::Line(LogLevel::Error, "resource ", what, " \"", name, "\" refused: ", why);
        return std::nullopt;
    };
    if (name.empty()) return refuse("empty name");
    if (name.front() == '\\' || name.front() == '/') return refuse("absolute names are not resources");
    // File calls take zero-terminated strings, so the name would be cut at the NUL and mean
    // another file.
    if (name.find('\0') != std::string_view::npos) return refuse("it contains a NUL character");
    std::filesystem::path path = root_;
    std::size_t start = 0;
    // With "Data\a" (size 6) the parts are 0 to 4 and 5 to 6, then start becomes 7 and the loop
    // ends. A trailing separator yields one empty part, which is skipped below.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        // Only a whole part counts, so a name such as "a..b" is accepted.
        if (part == "..") return refuse("\"..\" would leave the resource folder");
        if (!part.empty() && part != ".") path /= std::string(part);
        start = end + 1;
    }
    return path;
}

std::optional<std::string> Resources::LoadText(std::string_view name) const {
    std::optional<std::filesystem::path> base = Resolve(name, "name");
    if (!base) return std::nullopt;
    for (const char* extension : TEXT_EXTENSIONS) {
        std::filesystem::path candidate = *base;
        // += adds the text without a separator and keeps dots in the name: "v1.2" becomes
        // "v1.2.csv". /= would look for a file called ".csv" inside a folder.
        candidate += extension;
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error)) continue;
        std::ifstream in(candidate, std::ios::binary);
        std::string text;
        if (in.is_open()) {
            // In one block, not a character at a time: every scene load reads the text table.
            std::ostringstream whole;
            // An empty file inserts nothing and sets the fail bit of whole, which is not looked
            // at, so it comes back as an empty text and not as a failure.
            whole << in.rdbuf();
            text = std::move(whole).str();
        }
        if (!in.is_open() || in.bad()) {
            Log::Line(LogLevel::Error, "resource \"", candidate.string(), "\" cannot be read");
            // A file that exists but can't be opened ends the search; the later extensions are not
            // tried in its place.
            return std::nullopt;
        }
        return text;
    }
    return std::nullopt;
}

std::vector<SpriteAsset> Resources::LoadAllSprites(std::string_view folder) const {
    std::vector<SpriteAsset> sprites;
    std::optional<std::filesystem::path> path = Resolve(folder, "folder");
    if (!path) return sprites;
    std::error_code error;
    std::filesystem::directory_iterator entries(*path, error);
    if (error) {
        Log::Line(LogLevel::Warning, "sprite folder \"", path->string(), "\" cannot be listed: ", error.message());
        return sprites;
    }
    for (const std::filesystem::directory_entry& entry : entries) {
        std::string extension = entry.path().extension().string();
        // ASCII letters are lowered by hand because tolower follows the locale.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        if (extension != ".png" || !entry.is_regular_file(error)) continue;
        sprites.push_back({entry.path().stem().string(), entry.path()});
    }
    // std::string compares as unsigned bytes, which is the order that must not change between
    // platforms or locales.
    std::sort(sprites.begin(), sprites.end(), [](const SpriteAsset& a, const SpriteAsset& b) {
        // The extension takes part in the order: "A-1.png" comes before "A.png" because '-' sorts
        // before '.', while the bare stems would sort the other way round.
        return a.path.filename().string() < b.path.filename().string();
    });
    return sprites;
}

std::filesystem::path Resources::FindRoot(const std::optional<std::string>& override, const char* argv0) {
    return FindRootFrom(override, ExecutableFolder(argv0));
}

std::filesystem::path Resources::FindRootFrom(const std::optional<std::string>& override,
                                              const std::filesystem::path& executableFolder) {
    // An explicit choice that is wrong is an error, not a reason to quietly use other files.
    if (override) return ExplicitRoot(*override, "--resources");
    if (const char* fromEnv = std::getenv("SWERVE_RESOURCES"); fromEnv != nullptr && *fromEnv != '\0') {
        return ExplicitRoot(fromEnv, "SWERVE_RESOURCES");
    }
    std::vector<std::filesystem::path> candidates;
    if (!executableFolder.empty()) {
        // For an executable in build/bin these are build/bin/resources, build/resources and the
        // resources folder beside build.
        candidates.push_back(executableFolder / "resources");
        candidates.push_back(executableFolder / ".." / "resources");
        candidates.push_back(executableFolder / ".." / ".." / "resources");
    }
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) candidates.push_back(current / "resources");
    std::string tried;
    for (const std::filesystem::path& candidate : candidates) {
        if (IsFolder(candidate)) return Settle(candidate);
        // Normalised for the message only, so that "bin/../resources" reads as "resources".
        tried += "\n  " + candidate.lexically_normal().string();
    }
    throw std::runtime_error("no resource folder found; give --resources or set SWERVE_RESOURCES. Tried:" + tried);
}

const Resources* Resources::Active() { return Engine::HasCurrent() ? Engine::Current().resources() : nullptr; }

}  // namespace swerve
