// Resources: the files shipped with the game (tables, sprites, sounds, fonts), read from one root
// folder. Names are given in the game's own form, folders joined with backslashes
// ("Data\\ai_difficulty", "Sprite\\NationalFlag"); forward slashes work too. A name never reaches
// outside the root: absolute names and ".." are refused with a log line.
//
// The engine is handed its instance (Engine::SetResources); code that reads shipped data without
// being handed a Resources (the CSV reader) reads the current engine's through Active().
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swerve {

// A sprite file found by LoadAllSprites; its pixels are decoded by the renderer.
struct SpriteAsset {
    std::string name;  // file name without its extension, e.g. "KR"
    std::filesystem::path path;
};

class Resources {
public:
    // root: an existing folder, normally from FindRoot.
    explicit Resources(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }

    // The whole text of a text resource, byte for byte. The extensions .csv, .txt and .json are
    // tried in this order, then the name as given. nullopt when none is a readable file, or the
    // name is refused (logged).
    std::optional<std::string> LoadText(std::string_view name) const;

    // Every .png file (any letter case) directly in the folder, ordered by file name byte by byte,
    // since positions in this list are stored (the player's flag index). Empty, and logged, when
    // the folder is missing or the name is refused.
    std::vector<SpriteAsset> LoadAllSprites(std::string_view folder) const;

    // The resource root, first match wins:
    //   1. override (the --resources value)            must exist when given
    //   2. the environment variable SWERVE_RESOURCES   must exist when set
    //   3. <folder of the executable>/resources, then ../resources and ../../resources from there
    //      (build trees); the executable is found through /proc/self/exe, else argv0
    //   4. resources in the current folder
    // Throws std::runtime_error naming every place tried; the caller prints it and exits non-zero.
    static std::filesystem::path FindRoot(const std::optional<std::string>& override, const char* argv0);
    // The same with the executable's folder given, for callers (and tests) that know it; empty
    // skips step 3.
    static std::filesystem::path FindRootFrom(const std::optional<std::string>& override,
                                              const std::filesystem::path& executableFolder);

    // The current engine's instance, or nullptr (no engine, or none given to it). Not owned.
    static const Resources* Active();

private:
    // The path for a name in game form, or nullopt (logged) when it would leave the root.
    std::optional<std::filesystem::path> Resolve(std::string_view name, const char* what) const;

    std::filesystem::path root_;
};

}  // namespace swerve
