/*
 * Keeps a clip's name in a shared immutable record and turns that name into a file path on
 * request. A clip without a record reads as an empty name, which the file search refuses.
 */
#include "platform/audio/AudioClip.h"

#include <system_error>
#include <utility>

namespace swerve {

AudioClip::AudioClip(std::string name) : data_(std::make_shared<const Data>(Data{std::move(name)})) {}

const std::string& AudioClip::name() const {
    // Static, so the returned reference outlives the call.
    static const std::string none;
    return data_ ? data_->name : none;
}

std::optional<std::filesystem::path> AudioClip::FindFile(const std::filesystem::path& resourceRoot) const {
    const std::string& clipName = name();
    // Clip names are editor values, never paths: anything that could step out of the folder is refused.
    if (clipName.empty() || clipName == "." || clipName == ".." || clipName.find_first_of("/\\") != std::string::npos ||
        clipName.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::filesystem::path folder = resourceRoot / FOLDER;
    for (const char* extension : {".wav", ".ogg"}) {
        std::filesystem::path file = folder / (clipName + extension);
        // With an error code, a file that cannot be examined counts as absent instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

}  // namespace swerve
