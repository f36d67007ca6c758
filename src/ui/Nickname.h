// Nickname: the rules for the text a player goes by. A nickname is shown as plain text (never as
// rich text), and holds only characters a reader can see: control characters, invisible ones
// (zero-width spaces, fillers, soft hyphens, tags) and the bidirectional controls (the
// right-to-left override and its kin, which would turn the rest of a label around) are taken out
// when it is typed and when it is read back from the store. A stored nickname is also cut to the
// limit, since the store holds whatever a tool or a damaged save put there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace swerve {
class Random;
}

namespace swerve::Nickname {

// Nicknames are at most this many UTF-16 units once cleaned and trimmed.
constexpr std::size_t MAX_UNITS = 10;

// The visible characters of typed text, trimmed of white space at both ends. Bytes that are not
// UTF-8 are dropped. White space inside stays.
std::string Clean(std::string_view utf8);

// A nickname read from the store: cleaned as typed text, then cut to MAX_UNITS without splitting a
// character. Reads no further than the limit needs, so an enormous stored value costs no more than
// a short one.
std::string FromStore(std::string_view stored);

// The name a player goes by when there is no other: "Player" and four digits, 0000 to 0999.
std::string Drawn(Random& names);

// UTF-16 units of valid UTF-8 text.
std::size_t Utf16Units(std::string_view text);

}  // namespace swerve::Nickname
