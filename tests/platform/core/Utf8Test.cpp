// The one UTF-8 reading: every length at its edges, and each kind of malformed input read the one
// way (an error over the longest start of a valid form, at least one byte).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Utf8.h"

namespace swerve::test {
namespace {

// Decodes byte strings from start to end and compares the characters and errors that come out with
// lists written by hand. Read drives utf8::Decode over a whole string and flattens the results
// into Piece values, which compare member by member and print readably when a case fails. Ok and
// Bad build the expected side in the same form. A second test checks that utf8::Next moves a
// caller's position by those same lengths.
struct Piece {
    char32_t code;
    std::size_t length;
    bool valid;
    bool operator==(const Piece&) const = default;
};

constexpr Piece Ok(char32_t code, std::size_t length) { return {code, length, true}; }
constexpr Piece Bad(std::size_t length) { return {utf8::REPLACEMENT, length, false}; }

// gtest finds this through the namespace of Piece. The stream goes back to decimal before the
// length is written, so U+1F600 in four bytes prints as "U+1F600/4".
std::ostream& operator<<(std::ostream& out, const Piece& p) {
    if (!p.valid) return out << "error/" << p.length;
    return out << "U+" << std::hex << std::uppercase << unsigned(p.code) << std::dec << "/" << p.length;
}

std::vector<Piece> Read(std::string_view text) {
    std::vector<Piece> pieces;
    // The step is whatever length Decode reports, so this ends only because an error before the
    // end of the text still covers at least one byte.
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Char c = utf8::Decode(text, i);
        pieces.push_back({c.code, c.length, c.valid});
        i += c.length;
    }
    return pieces;
}

TEST(Utf8, EachFormReadsOneWay) {
    struct Case {
        const char* name;
        // A std::string rather than a char pointer, so the case with a NUL inside keeps all three
        // of its bytes.
        std::string text;
        std::vector<Piece> pieces;
    };
    // How far an error reaches depends on the second byte. E2 82 begins a valid three-byte form,
    // so cut short it is one error of length 2. E0 80 begins none, since E0 needs A0 to BF next,
    // so E0 is an error alone and each continuation byte after it is another.
    const std::vector<Case> cases = {
        {"every length",
         "A\xC3\xA9\xE0\xB8\x81\xF0\x9F\x98\x80",
         {Ok('A', 1), Ok(0xE9, 2), Ok(0x0E01, 3), Ok(0x1F600, 4)}},
        {"the edges of each length",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {Ok(0x7F, 1), Ok(0x80, 2), Ok(0x7FF, 2), Ok(0x800, 3), Ok(0xFFFF, 3), Ok(0x10000, 4), Ok(0x10FFFF, 4)}},
        {"either side of the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {Ok(0xD7FF, 3), Ok(0xE000, 3)}},
        {"a replacement character as written", "\xEF\xBF\xBD", {Ok(0xFFFD, 3)}},
        {"a NUL inside", std::string("a\0b", 3), {Ok('a', 1), Ok(0, 1), Ok('b', 1)}},
        // Overlong forms: two-byte ones never start, longer ones stop at the second byte.
        {"overlong slash in two bytes", "\xC0\xAF", {Bad(1), Bad(1)}},
        {"overlong in two bytes, highest", "\xC1\xBF", {Bad(1), Bad(1)}},
        {"overlong in three bytes", "\xE0\x80\xAF", {Bad(1), Bad(1), Bad(1)}},
        {"overlong in four bytes", "\xF0\x80\x80\xAF", {Bad(1), Bad(1), Bad(1), Bad(1)}},
        {"a surrogate", "\xED\xA0\x80", {Bad(1), Bad(1), Bad(1)}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {Bad(1), Bad(1), Bad(1), Bad(1)}},
        {"a lead that never starts", "\xF5\x80\xFF", {Bad(1), Bad(1), Bad(1)}},
        {"a stray continuation byte", "a\x80z", {Ok('a', 1), Bad(1), Ok('z', 1)}},
        // A character cut short is one error, whether the text ends or another character follows.
        {"cut short at the end, two of three", "a\xE2\x82", {Ok('a', 1), Bad(2)}},
        {"cut short at the end, three of four", "\xF0\x9F\x98", {Bad(3)}},
        {"cut short at the end, the lead alone", "\xC3", {Bad(1)}},
        {"cut short by the next character", "\xE2\x82z\xF0\x9F\xC3\xA9", {Bad(2), Ok('z', 1), Bad(2), Ok(0xE9, 2)}},
        {"cut short by another lead", "\xE2\xE2\x82\xAC", {Bad(1), Ok(0x20AC, 3)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.text), c.pieces) << c.name;
    }
}

TEST(Utf8, NextMovesPastTheCharacterOrTheErrorAndStopsAtTheEnd) {
    const std::string text = "\xE2\x82z";
    std::size_t at = 0;
    EXPECT_EQ(utf8::Next(text, at), utf8::REPLACEMENT);
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(utf8::Next(text, at), U'z');
    EXPECT_EQ(at, 3u);
    // Length 0 marks the end of the text, as opposed to a malformed byte. A loop that advances by
    // the length must therefore check the bound itself, or it would stay here forever.
    const utf8::Char end = utf8::Decode(text, at);
    EXPECT_EQ(end.length, 0u);
    EXPECT_FALSE(end.valid);
}

}  // namespace
}  // namespace swerve::test
