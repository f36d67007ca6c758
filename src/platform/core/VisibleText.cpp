#include "platform/core/VisibleText.h"

#include <cstdint>

#include "platform/core/Utf8.h"

namespace swerve::VisibleText {
namespace {

bool IsWhiteSpace(uint32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool IsEmoji(uint32_t c) { return c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF); }

// Characters that draw nothing or steer the drawing of others.
bool IsHidden(uint32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // controls
    if (c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160) return true;
    if (c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F)) return true;
    if (c >= 0x200B && c <= 0x200F) return true;  // zero-width space, joiners, direction marks
    if (c >= 0x2028 && c <= 0x202E) return true;  // line breaks, embeddings and overrides
    if (c >= 0x2060 && c <= 0x206F) return true;  // word joiner, invisible operators, isolates
    if (c == 0x3164 || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFB)) return true;
    if (c >= 0xFDD0 && c <= 0xFDEF) return true;  // noncharacters
    if ((c & 0xFFFE) == 0xFFFE) return true;
    if ((c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A)) return true;
    if (c >= 0xE0000 && c <= 0xE0FFF) return true;  // tags and their selectors
    return false;
}

}  // namespace

void Append(std::string_view s, std::string& out, std::size_t stopAfterUnits) {
    std::size_t units = 0;
    uint32_t previous = 0;
    for (std::size_t i = 0; i < s.size() && units <= stopAfterUnits;) {
        const utf8::Char decoded = utf8::Decode(s, i);
        const std::string_view bytes = s.substr(i, decoded.length);
        i += decoded.length;
        if (!decoded.valid) continue;
        const uint32_t c = decoded.code;
        // The zero-width joiner builds emoji sequences (a family, a flag); elsewhere it hides.
        if (c == 0x200D ? !IsEmoji(previous) : IsHidden(c)) continue;
        out += bytes;
        // Leading white space is trimmed later and must not use up the allowance.
        if (!(units == 0 && IsWhiteSpace(c))) units += utf8::Utf16Units(c);
        previous = c;
    }
}

std::string Trim(std::string_view s) {
    std::size_t begin = 0, end = 0, i = 0;
    bool any = false;
    while (i < s.size()) {
        const utf8::Char c = utf8::Decode(s, i);
        if (!IsWhiteSpace(c.code)) {
            if (!any) begin = i;
            any = true;
            end = i + c.length;
        }
        i += c.length;
    }
    return any ? std::string(s.substr(begin, end - begin)) : std::string();
}

std::string Clean(std::string_view s) {
    std::string visible;
    Append(s, visible, static_cast<std::size_t>(-1) - 1);
    return Trim(visible);
}

}  // namespace swerve::VisibleText
