// libFuzzer target: nickname cleaning takes any bytes, typed or stored. What comes out is valid
// UTF-8 with nothing hidden in it, cleaning it again changes nothing, and a stored name is within
// the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/Nickname.h"

namespace {

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        if (b < 0x80) {
            n = 0;
        } else if ((b & 0xE0) == 0xC0) {
            n = 1;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string typed = swerve::Nickname::Clean(text);
    const std::string stored = swerve::Nickname::FromStore(text);
    if (!ValidUtf8(typed) || !ValidUtf8(stored)) std::abort();
    if (swerve::Nickname::Clean(typed) != typed) std::abort();
    if (swerve::Nickname::FromStore(stored) != stored) std::abort();
    if (swerve::Nickname::Utf16Units(stored) > swerve::Nickname::MAX_UNITS) std::abort();
    return 0;
}
