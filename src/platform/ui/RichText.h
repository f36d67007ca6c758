// RichText: the markup a text label may carry, kept in the label exactly as written and read here
// for measuring and drawing. Tags (case-sensitive, as the game writes them):
//   <color=#RRGGBB> <color=#RRGGBBAA> <color=#RGB> <color=#RGBA> <color=name> ... </color>
//   <b> ... </b>   <i> ... </i>   <size=N> ... </size>
// Names: aqua black blue brown cyan darkblue fuchsia green grey lightblue lime magenta maroon navy
// olive orange purple red silver teal white yellow. A value may be wrapped in double quotes.
//
// Anything else that looks like a tag (an unknown name, a bad colour, a closing tag that does not
// close the innermost open one) is ordinary text and shows as typed. An open tag that is never
// closed styles the rest of the text. Nesting deeper than MAX_DEPTH is shown as typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Color.h"

namespace swerve {

// A stretch of text in one style; `text` views the string that was parsed.
struct RichTextRun {
    std::string_view text;
    Color color;
    bool bold = false;
    bool italic = false;
    int size = 0;  // 0: the label's own font size
};

class RichText {
public:
    static constexpr int MAX_DEPTH = 16;

    // The text without its tags.
    static std::string Strip(std::string_view text);
    // The same into a buffer the caller keeps, so redrawing a label does not allocate.
    static void StripInto(std::string_view text, std::string& out);
    // Splits the text into styled runs, in order; `out` is cleared first. Empty runs are left out.
    static void Parse(std::string_view text, Color baseColor, std::vector<RichTextRun>& out);
    // A tag's colour value (without the quotes); false leaves `out` untouched.
    static bool ParseColor(std::string_view value, Color& out);
};

}  // namespace swerve
