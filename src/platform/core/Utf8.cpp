#include "platform/core/Utf8.h"

#include <cstdint>

namespace swerve::utf8 {

Char Decode(std::string_view text, std::size_t at) {
    if (at >= text.size()) return {REPLACEMENT, 0, false};
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    // The sequence's length, the lead's payload, and the range its second byte must fall in: the
    // narrower ranges after E0, ED, F0 and F4 are what exclude overlong forms, surrogates and
    // values past U+10FFFF, so each is ruled out as soon as its second byte is seen.
    std::size_t length = 0;
    char32_t code = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {REPLACEMENT, 1, false};  // a continuation byte, C0, C1 or F5 to FF: never a lead
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {REPLACEMENT, k, false};
        const uint8_t next = byte(at + k);
        if (next < low || next > high) return {REPLACEMENT, k, false};
        code = (code << 6) | (next & 0x3Fu);
        low = 0x80, high = 0xBF;
    }
    return {code, length, true};
}

}  // namespace swerve::utf8
