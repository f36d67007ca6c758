// TextLayout: places the glyphs of a text label in its screen rectangle. The glyph pictures and
// their sizes come from an IGlyphSource (the window build's font atlas, or a test's fake), so
// the rules here hold for every backend.
//
// Units: screen pixels, x right, y up. A glyph's box is given relative to its pen position on
// the baseline. Font sizes are canvas units times the label's pixels per unit, rounded to whole
// pixels (glyphs are drawn at the size they were rasterised at).
//
// Rules, as the game's labels expect them:
//   - rich-text colour, bold, italic and size tags apply per run (RichText.h) when the label
//     supports rich text; otherwise the text shows as written in the label's colour;
//   - lines break at "\n" and wrap at the rectangle's width: at the last space or after the last
//     "/" (a path wraps between its folders), or before any Hangul, kana or CJK character (those
//     scripts wrap between characters); a single word wider than the rectangle breaks where it
//     overflows;
//   - a label that shrinks to one line never wraps: its glyphs are drawn at the largest size
//     (at least one pixel) at which its widest line fits the rectangle's width;
//   - lines that do not fit vertically still show (overflow), aligned by the label's anchor;
//   - line height is the font's line skip times lineSpacing, at the largest size on the line.
// Laying out allocates nothing once the buffers have grown to the longest label seen.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math/Color.h"
#include "platform/ui/Rect.h"
#include "platform/ui/RichText.h"

namespace swerve {

class Text;

struct FontMetrics {
    float ascent = 0;    // above the baseline
    float descent = 0;   // below it, negative
    float lineSkip = 0;  // baseline to baseline
};

struct GlyphBox {
    float advance = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // ink box around the pen, y up; empty for a space
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // in the source's atlas, v from its top
};

class IGlyphSource {
public:
    virtual ~IGlyphSource() = default;
    virtual FontMetrics Metrics(int pixelSize, bool bold) = 0;
    // False when no font has the character; `out` then holds a blank of some width to keep.
    virtual bool Glyph(char32_t codepoint, int pixelSize, bool bold, GlyphBox& out) = 0;
};

struct GlyphQuad {
    float x0, y0, x1, y1;  // screen pixels
    float u0, v0, u1, v1;
    Color color;
    float slant;  // italic: the top edge shifts right by slant × height
};

struct TextStyle {
    std::string_view text;
    int fontSize = 14;  // canvas units
    bool bold = false;
    bool italic = false;
    bool richText = true;
    float lineSpacing = 1.0f;
    bool shrinkToOneLine = false;  // no wrapping: each line is drawn small enough to fit the width
    int alignment = 0;             // TextAnchor as a number: row-major, upper-left = 0 ... lower-right = 8
    Color color = Color::white();  // the label's; colour tags replace it
    float alpha = 1.0f;            // canvas groups above the label: multiplies every run
};

// Scripts that wrap between any two characters (Hangul, kana, CJK ideographs and punctuation).
bool BreaksAnywhere(char32_t c);

class TextLayout {
public:
    // Lays out a label; quads are appended to `out` (it is not cleared).
    void Layout(const TextStyle& style, Rect rect, float pixelsPerUnit, IGlyphSource& glyphs,
                std::vector<GlyphQuad>& out);
    void Layout(const Text& text, float alpha, Rect rect, float pixelsPerUnit, IGlyphSource& glyphs,
                std::vector<GlyphQuad>& out);

private:
    struct Placed {
        char32_t codepoint;
        GlyphBox box;
        Color color;
        int size;
        bool bold;
        bool italic;
        float x;  // pen position from the start of its line
    };
    struct Line {
        uint32_t first, count;
        float width;
        int size;  // the largest pixel size on it
        bool bold;
    };
    std::vector<RichTextRun> runs_;
    std::vector<Placed> glyphs_;
    std::vector<Line> lines_;
};

}  // namespace swerve
