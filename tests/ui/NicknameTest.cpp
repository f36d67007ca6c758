// What is left of a typed or stored nickname: only what a reader can see, and from the store no
// more than the limit.
#include "ui/Nickname.h"

#include <gtest/gtest.h>

#include <string>

namespace swerve {
namespace {

// Clean works by character, not by escape sequence: in the controls case only \x07, \x1B and \x7F
// go, and "[31m" stays as plain text. Bytes that form no valid UTF-8 are dropped while the text
// after them is kept. A joiner survives between two emoji but not between letters.
TEST(Nickname, TypedTextKeepsOnlyVisibleCharacters) {
    const struct {
        const char* name;
        // Some literals are split before "B" because a \x escape takes in the hex digits that
        // follow it, and B is one.
        std::string typed;
        std::string clean;
    } cases[] = {
        {"plain", "Ace", "Ace"},
        {"tags are text", "<size=999>", "<size=999>"},
        {"zero-width space", "A\u200BB", "AB"},
        {"word joiner and BOM", "\u2060A\uFEFFB", "AB"},
        {"right-to-left override", "\u202Eabc", "abc"},
        {"isolates and marks", "\u2066a\u2069\u200Fb", "ab"},
        {"controls", std::string("A\x07\x1B[31mB\x7F", 9), "A[31mB"},
        {"C1 control", "A\u0085B", "AB"},
        {"soft hyphen", "A\u00ADB", "AB"},
        {"Hangul filler name", "\u3164\u3164", ""},
        {"tags block", "A\U000E0041B", "AB"},
        {"not UTF-8",
         "A\xFF\xC0\xAF"
         "B",
         "AB"},
        {"a surrogate written as UTF-8",
         "A\xED\xA0\x80"
         "B",
         "AB"},
        {"inner line break", "A\u2028B", "AB"},
        {"blanks around hidden ones", " \u200B Ace \u200B ", "Ace"},
        {"inner blanks stay", "Ace  Two", "Ace  Two"},
        {"emoji joined", "\U0001F469\u200D\U0001F467", "\U0001F469\u200D\U0001F467"},
        {"joiner between letters", "a\u200Db", "ab"},
        {"emoji with variation selector", "\u2764\uFE0F", "\u2764\uFE0F"},
        {"Thai", "\u0E44\u0E17\u0E22", "\u0E44\u0E17\u0E22"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Nickname::Clean(c.typed), c.clean) << c.name;
        // A stored value is judged by the same rules.
        if (Nickname::Utf16Units(c.clean) <= Nickname::MAX_UNITS) {
            // FromStore also cuts to the limit, so the two results can be compared only when the
            // cleaned text fits.
            EXPECT_EQ(Nickname::FromStore(c.typed), c.clean) << c.name;
        }
    }
}

// The limit counts UTF-16 units left after cleaning, and an emoji takes two: nine letters and an
// emoji make eleven, so the emoji goes whole. Blanks at the end are trimmed after the cut, hence
// nine letters from "ABCDEFGHI J". The search past hidden characters is bounded too, so a name
// behind 5000 of them loads as empty.
TEST(Nickname, AStoredNicknameIsCutToTheLimitWithoutSplittingACharacter) {
    const struct {
        const char* name;
        std::string stored;
        std::string loaded;
    } cases[] = {
        {"a megabyte", std::string(1 << 20, 'x'), "xxxxxxxxxx"},
        {"eleven letters", "ABCDEFGHIJK", "ABCDEFGHIJ"},
        {"emoji at the cut", "ABCDEFGHI\U0001F600", "ABCDEFGHI"},
        {"five emoji fit", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600x",
         "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"},
        {"blank at the cut", "ABCDEFGHI J", "ABCDEFGHI"},
        {"hidden ones do not count", "\u200BA\u200BB\u200BC", "ABC"},
        {"only hidden", std::string(4000, '\x01'), ""},
        {"hidden ones then a name", std::string(5000, '\x01') + "Ace", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const std::string loaded = Nickname::FromStore(c.stored);
        EXPECT_EQ(loaded, c.loaded) << c.name;
        EXPECT_LE(Nickname::Utf16Units(loaded), Nickname::MAX_UNITS) << c.name;
    }
}

}  // namespace
}  // namespace swerve
