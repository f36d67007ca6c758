// Utf8: the one reading of UTF-8 text, for everything that looks at characters (the text layout,
// input fields, nicknames, the guess of a name's region). Strict: bytes are a character only in the
// shortest form of a Unicode scalar value, so no overlong form, no surrogate and nothing past
// U+10FFFF. Anything else is one error covering the longest start of a valid form found there (at
// least the first byte): a character cut short, at the end of the text or by the next character,
// counts once, and overlong and surrogate forms stop at the first byte that rules them out. Every
// caller therefore sees the same characters and the same errors in the same text.
#pragma once

#include <cstddef>
#include <string_view>

namespace swerve::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

struct Char {
    char32_t code = REPLACEMENT;  // the character; REPLACEMENT for an error
    std::size_t length = 0;       // the bytes it covers: at least 1 unless `at` is at the end
    bool valid = false;
};

// The character (or error) that starts at text[at].
Char Decode(std::string_view text, std::size_t at);

// The character at `at`, or REPLACEMENT for an error, moving `at` past it.
inline char32_t Next(std::string_view text, std::size_t& at) {
    const Char c = Decode(text, at);
    at += c.length;
    return c.code;
}

// The UTF-16 code units the character takes (an error stands for one REPLACEMENT).
constexpr std::size_t Utf16Units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

}  // namespace swerve::utf8
