// AudioClip: a sound the game plays, named after its file in the resource folder "Sounds"
// (<name>.wav, else <name>.ogg). Components hold clips by value as editor values; copies share one
// immutable record, so handing a clip to a source during a rally never allocates. The decoded
// samples will join that record when a backend decodes them; until then a backend finds the file
// by name (FindFile) and keeps its own decoded copy.
//
// A default-constructed clip is "none": playing it plays nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace swerve {

class AudioClip {
public:
    static constexpr const char* FOLDER = "Sounds";

    AudioClip() = default;
    explicit AudioClip(std::string name);

    explicit operator bool() const { return data_ != nullptr; }
    // Empty for "none".
    const std::string& name() const;

    // The clip's file under a resource root: Sounds/<name>.wav, else Sounds/<name>.ogg; nullopt when
    // neither is a regular file, or the name is not a plain file name (no folders, no "..").
    std::optional<std::filesystem::path> FindFile(const std::filesystem::path& resourceRoot) const;

    // The same sound: the same name.
    friend bool operator==(const AudioClip& a, const AudioClip& b) { return a.name() == b.name(); }

private:
    struct Data {
        std::string name;
    };
    std::shared_ptr<const Data> data_;
};

}  // namespace swerve
