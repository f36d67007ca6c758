/*
 * Splits text into checked segments and joins them back. Parsing is all or nothing, so the Text()
 * of a parsed path is exactly the text that went in.
 */
#include "platform/services/CloudPath.h"

namespace swerve::cloud {

bool CloudPath::IsSegment(std::string_view text) {
    if (text.empty() || text.size() > MAX_SEGMENT) return false;
    for (char c : text) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<CloudPath> CloudPath::Parse(std::string_view text) {
    if (text.empty() || text.size() > MAX_LENGTH) return std::nullopt;
    CloudPath path;
    size_t start = 0;
    while (true) {
        const size_t slash = text.find('/', start);
        const std::string_view segment =
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // The count is tested before the segment is added, so a ninth one fails. "a//b" and "a/"
        // fail too, since the piece after the slash is empty.
        if (!IsSegment(segment) || path.segments.size() == MAX_SEGMENTS) return std::nullopt;
        path.segments.emplace_back(segment);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return path;
}

std::string CloudPath::Text() const {
    std::string out;
    for (const std::string& s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

std::string CloudPath::OwnerUid() const {
    // "users/ann/save" gives "ann"; "users/ann" has only two segments and gives an empty string.
    if (segments.size() >= 3 && segments[0] == "users") return segments[1];
    return {};
}

}  // namespace swerve::cloud
