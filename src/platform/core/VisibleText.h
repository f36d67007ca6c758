// VisibleText: the characters a reader can see. Control characters, invisible ones (zero-width
// spaces, fillers, soft hyphens, tags) and the bidirectional controls (the right-to-left override
// and its kin, which would turn the rest of a line around) are taken out; bytes that are not
// UTF-8 are dropped. The game's nicknames and the names on the service's leaderboards follow the
// same rule, so a name shows alike in the lobby and on the boards' page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace swerve::VisibleText {

// Appends the visible characters of s to out, stopping once out holds more than stopAfterUnits
// UTF-16 units (leading white space not counted).
void Append(std::string_view s, std::string& out, std::size_t stopAfterUnits);

// s without white space at either end.
std::string Trim(std::string_view s);

// The visible characters of s, trimmed.
std::string Clean(std::string_view s);

}  // namespace swerve::VisibleText
