/*
 * Turns a label's text into positioned glyph quads in three steps that share the member buffers.
 * The runs in runs_ are measured into glyphs_, glyphs_ is cut into index ranges in lines_, and
 * those ranges are walked to append quads to the caller's vector. Each step reads what the one
 * before it left, so their order is fixed. The buffers are refilled on every call, so one
 * TextLayout must not lay out two labels at the same time.
 */
#include "platform/render/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Utf8.h"
#include "platform/ui/Text.h"

namespace swerve {

namespace {
constexpr float ITALIC_SLANT = 0.2f;

// The full-width space 0x3000 also lies within BreaksAnywhere's ranges; counting it as a space
// here lets it hang past the limit instead of starting a new line.
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }
}  // namespace

bool BreaksAnywhere(char32_t c) {
    return (c >= 0x1100 && c <= 0x11ff) || (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xac00 && c <= 0xd7af) ||
           (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef);
}

void TextLayout::Layout(const Text& text, float alpha, Rect rect, float pixelsPerUnit, IGlyphSource& glyphs,
                        std::vector<GlyphQuad>& out) {
    TextStyle style;
    style.text = text.text;
    style.fontSize = text.fontSize;
    style.bold = text.fontStyle == FontStyle::Bold || text.fontStyle == FontStyle::BoldAndItalic;
    style.italic = text.fontStyle == FontStyle::Italic || text.fontStyle == FontStyle::BoldAndItalic;
    style.richText = text.supportRichText;
    style.lineSpacing = text.lineSpacing;
    style.shrinkToOneLine = text.shrinkToOneLine;
    // The cast relies on TextAnchor numbering its values row by row, because the placement step
    // splits the number by division and remainder.
    style.alignment = int(text.alignment);
    style.color = text.color;
    style.alpha = alpha;
    Layout(style, rect, pixelsPerUnit, glyphs, out);
}

void TextLayout::Layout(const TextStyle& style, Rect rect, float pixelsPerUnit, IGlyphSource& glyphs,
                        std::vector<GlyphQuad>& out) {
    if (style.richText) {
        RichText::Parse(style.text, style.color, runs_);
    } else {
        runs_.clear();
        RichTextRun run;
        run.text = style.text;
        run.color = style.color;
        runs_.push_back(run);
    }
    // 14 units at 1.5 pixels per unit give 21 pixels. The clamp turns a zero or negative size into
    // 1 pixel and caps the size asked of the glyph source at 512.
    const auto pixels = [&](int units) {
        return int(std::clamp(std::lround(double(units) * double(pixelsPerUnit)), 1L, 512L));
    };
    int baseSize = pixels(style.fontSize);

    // 1. Every character with its glyph.
    const auto measure = [&](float scale) {
        glyphs_.clear();
        for (const RichTextRun& run : runs_) {
            // The scaled size is cut down, not rounded, so that shrinking does not round back up:
            // 21 pixels at 0.9 give 18.
            const int size = std::max(1, int(float(pixels(run.size > 0 ? run.size : style.fontSize)) * scale));
            const bool bold = style.bold || run.bold;
            const bool italic = style.italic || run.italic;
            for (size_t i = 0; i < run.text.size();) {
                // utf8::Next moves i past the character it reads, which is why the loop header has
                // no increment.
                Placed p{
                    utf8::Next(run.text, i), {}, run.color.WithAlpha(run.color.a * style.alpha), size, bold, italic, 0};
                if (p.codepoint == U'\r') continue;
                // The result is ignored because a missing character still fills the box with a
                // blank to keep. A line break keeps its zero box, so it has neither width nor ink.
                if (p.codepoint != U'\n') glyphs.Glyph(p.codepoint, size, bold, p.box);
                glyphs_.push_back(p);
            }
        }
    };
    const auto widestLine = [&] {
        float widest = 0, x = 0;
        for (const Placed& g : glyphs_) {
            x = g.codepoint == U'\n' ? 0 : x + g.box.advance;
            widest = std::max(widest, x);
        }
        return widest;
    };
    measure(1.0f);
    if (style.shrinkToOneLine && rect.width > 0) {
        // Advances do not scale exactly with the size (hinting, whole pixels), so the first guess
        // is checked and stepped down until the line fits.
        float scale = 1.0f;
        for (int tries = 0; tries < 8; ++tries) {
            const float widest = widestLine();
            if (widest <= rect.width + 0.5f || scale * float(baseSize) <= 1.0f) break;
            // With a width of 100 and a widest line of 200 the scale becomes 0.5. If the new
            // measure is 102, the ratio of 0.98 is too timid and 0.95 is used, giving 0.475.
            scale *= std::min(0.95f, rect.width / widest);
            measure(scale);
        }
        baseSize = std::max(1, int(float(baseSize) * scale));
    }

    // 2. Lines: explicit breaks, then wrapping at the rectangle's width.
    lines_.clear();
    // A limit of zero turns wrapping off, which a rectangle without width gets too.
    const float limit = style.shrinkToOneLine ? 0.0f : rect.width;
    const auto closeLine = [&](uint32_t first, uint32_t end) {
        Line line{first, end - first, 0, 0, style.bold};
        uint32_t inked = end;
        while (inked > first && IsSpace(glyphs_[inked - 1].codepoint)) --inked;  // trailing spaces take no room
        for (uint32_t k = first; k < end; ++k) {
            if (k < inked) line.width += glyphs_[k].box.advance;
            // The strict comparison lets the first glyph of the largest size decide whether the
            // line's metrics are bold. An empty line takes the label's own size and weight.
            if (glyphs_[k].size > line.size) {
                line.size = glyphs_[k].size;
                line.bold = glyphs_[k].bold;
            }
        }
        if (line.size == 0) line.size = baseSize;
        lines_.push_back(line);
    };
    uint32_t lineStart = 0;
    uint32_t lastBreak = 0;  // where the current line may end; 0 or lineStart: nowhere yet
    float x = 0;
    const uint32_t n = uint32_t(glyphs_.size());
    for (uint32_t i = 0; i < n; ++i) {
        const Placed& g = glyphs_[i];
        if (g.codepoint == U'\n') {
            closeLine(lineStart, i);
            lineStart = i + 1;
            lastBreak = lineStart;
            x = 0;
            continue;
        }
        const bool space = IsSpace(g.codepoint);
        // Requiring i > lineStart leaves at least one glyph on a line, however narrow the
        // rectangle. With advances of 10 and a limit of 80, "Hello world" overflows at "r": the
        // line closes after the space, and x restarts at 20 for the "wo" carried over.
        if (limit > 0 && !space && i > lineStart && x + g.box.advance > limit + 0.5f) {
            const uint32_t start = lastBreak > lineStart ? lastBreak : i;
            closeLine(lineStart, start);
            lineStart = start;
            lastBreak = lineStart;
            x = 0;
            for (uint32_t k = start; k < i; ++k) x += glyphs_[k].box.advance;
        }
        if (BreaksAnywhere(g.codepoint) && i > lineStart) lastBreak = i;
        x += g.box.advance;
        // After a path's separator too: a file's name wraps between its folders, not inside one.
        if (space || BreaksAnywhere(g.codepoint) || g.codepoint == '/') lastBreak = i + 1;
    }
    // This also runs for an empty text or after a final line break, adding an empty line that
    // counts towards the block's height.
    closeLine(lineStart, n);

    // 3. Vertical placement of the block of lines, then each line along its baseline.
    float blockHeight = 0;
    for (const Line& line : lines_) blockHeight += glyphs.Metrics(line.size, line.bold).lineSkip * style.lineSpacing;
    // An alignment of 5 gives row 1 and column 2, the middle right.
    const int row = std::clamp(style.alignment, 0, 8) / 3;
    const int column = std::clamp(style.alignment, 0, 8) % 3;
    // y grows upwards, so this is the top of the first line. Two lines of 20 in a rectangle from 0
    // to 100 start at 100, 70 or 40 for the upper, middle and lower rows.
    float lineTop = row == 0 ? rect.yMax() : row == 1 ? rect.center().y + blockHeight * 0.5f : rect.y + blockHeight;
    for (const Line& line : lines_) {
        // With a line height of 20, ascent 15 and descent -5, a line top of 100 puts the baseline
        // at 85 and the ink box between 80 and 100.
        const FontMetrics m = glyphs.Metrics(line.size, line.bold);
        const float height = m.lineSkip * style.lineSpacing;
        // The ink box (ascent to descent) sits in the middle of the line's height.
        const float baseline = std::round(lineTop - height * 0.5f - (m.ascent + m.descent) * 0.5f);
        const float left = column == 0   ? rect.x
                           : column == 1 ? rect.x + (rect.width - line.width) * 0.5f
                                         : rect.xMax() - line.width;
        float pen = std::round(left);
        for (uint32_t k = line.first; k < line.first + line.count; ++k) {
            const Placed& g = glyphs_[k];
            // Blanks make no quad but still move the pen.
            if (g.box.x1 > g.box.x0 && g.box.y1 > g.box.y0) {
                out.push_back({pen + g.box.x0, baseline + g.box.y0, pen + g.box.x1, baseline + g.box.y1, g.box.u0,
                               g.box.v0, g.box.u1, g.box.v1, g.color, g.italic ? ITALIC_SLANT : 0.0f});
            }
            pen += g.box.advance;
        }
        lineTop -= height;
    }
}

}  // namespace swerve
