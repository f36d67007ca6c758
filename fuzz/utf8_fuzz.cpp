// libFuzzer target: the UTF-8 reading of any bytes. The pieces cover the text exactly; a character
// re-encodes to the very bytes it was read from; an error is no character in any form and swallows
// only continuation bytes after its first, so it never hides a character that follows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/Utf8.h"

namespace {

std::string Encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

bool IsScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Whether some character, in its one valid form, starts at text[at].
bool CharacterStartsAt(std::string_view text, std::size_t at) {
    for (std::size_t n = 1; n <= 4 && at + n <= text.size(); ++n) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
        if (IsScalar(c) && Encode(c) == text.substr(at, n)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t i = 0; i < text.size();) {
        const swerve::utf8::Char c = swerve::utf8::Decode(text, i);
        if (c.length < 1 || c.length > 4 || i + c.length > text.size()) std::abort();
        if (c.valid) {
            if (!IsScalar(c.code) || Encode(c.code) != text.substr(i, c.length)) std::abort();
        } else {
            if (c.code != swerve::utf8::REPLACEMENT || c.length > 3 || CharacterStartsAt(text, i)) std::abort();
            for (std::size_t k = 1; k < c.length; ++k) {
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) std::abort();
            }
        }
        i += c.length;
    }
    return 0;
}
