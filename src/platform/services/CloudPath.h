// CloudPath: a path of the service's data tree, "users/<uid>/save" and the like. Segments are 1 to
// 64 characters of [A-Za-z0-9_-], joined by single slashes, at most 8 of them and 256 characters in
// all; nothing else is a path (no empty segment, no dot, no percent escape, no leading or trailing
// slash), so a path never needs escaping in SQL, URLs or file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swerve::cloud {

struct CloudPath {
    static constexpr size_t MAX_SEGMENT = 64;
    static constexpr size_t MAX_SEGMENTS = 8;
    static constexpr size_t MAX_LENGTH = 256;

    std::vector<std::string> segments;

    // nullopt for anything that is not a path as described above.
    static std::optional<CloudPath> Parse(std::string_view text);
    static bool IsSegment(std::string_view text);

    std::string Text() const;
    // The owner of users/<uid>/<...> (three segments or more); empty for any other path.
    std::string OwnerUid() const;
};

}  // namespace swerve::cloud
