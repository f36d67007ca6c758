#include "ui/Nickname.h"

#include <cstdint>

#include "platform/core/Random.h"
#include "platform/core/Utf8.h"
#include "platform/core/VisibleText.h"
#include "platform/math/NumberFormat.h"

namespace swerve::Nickname {

std::string Clean(std::string_view utf8) { return VisibleText::Clean(utf8); }

std::string FromStore(std::string_view stored) {
    // Far more than ten visible characters need, however many hidden ones sit between them.
    constexpr std::size_t MAX_BYTES_READ = 1024;
    stored = stored.substr(0, MAX_BYTES_READ);
    std::string visible;
    // One unit past the limit, so that trailing white space at the cut is seen and trimmed.
    VisibleText::Append(stored, visible, MAX_UNITS + 1);
    std::string name = VisibleText::Trim(visible);
    // Cut at the last whole character within the limit.
    std::size_t units = 0, i = 0, cut = 0;
    while (i < name.size()) {
        const utf8::Char c = utf8::Decode(name, i);
        units += utf8::Utf16Units(c.code);
        if (units > MAX_UNITS) break;
        i += c.length;
        cut = i;
    }
    return VisibleText::Trim(std::string_view(name).substr(0, cut));
}

std::string Drawn(Random& names) { return "Player" + FormatD(names.Range(0, 1000), 4); }

std::size_t Utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) units += utf8::Utf16Units(utf8::Next(text, i));
    return units;
}

}  // namespace swerve::Nickname
