// Placing a label's glyphs: alignment in the rectangle, wrapping, rich-text runs and sizes, with a
// fake font whose every glyph is a box of known size.
#include "platform/render/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace swerve::test {
namespace {

// Latin glyphs are half the size wide, CJK ones the whole size; ink fills the advance from the
// baseline up to 0.7 of the size.
class BoxFont final : public IGlyphSource {
public:
    FontMetrics Metrics(int size, bool) override { return {0.8f * float(size), -0.2f * float(size), float(size)}; }
    bool Glyph(char32_t c, int size, bool bold, GlyphBox& out) override {
        const float s = float(size);
        out = {};
        // BreaksAnywhere is the layout's own test for characters that need no space to wrap, so
        // the fake's wide glyphs are the same ones that may break between neighbours. At size 20
        // those advance 20 and the rest 10.
        out.advance = BreaksAnywhere(c) ? s : s * 0.5f;
        // The extra pixel makes bold visible in the geometry: a Latin glyph at size 20 is 11 wide
        // instead of 10.
        if (bold) out.advance += 1;
        // A space keeps its advance but has an empty box. The counts in the tests rely on such a
        // glyph producing no quad.
        if (c != U' ') {
            out.x1 = out.advance;
            out.y1 = 0.7f * s;
        }
        asked.push_back(c);
        return true;
    }
    // Grows with each request and is never cleared, so it covers every layout made since the
    // fixture was built.
    std::vector<char32_t> asked;
};

class TextLayoutTest : public ::testing::Test {
protected:
    // Style fields not set here keep their defaults. The quads are expected in reading order,
    // since the callers take the first and last as the ends of a line.
    std::vector<GlyphQuad> Lay(const std::string& text, int alignment, Rect rect, int fontSize = 20, float ppu = 1) {
        TextStyle style;
        style.text = text;
        style.alignment = alignment;
        style.fontSize = fontSize;
        std::vector<GlyphQuad> out;
        layout.Layout(style, rect, ppu, font, out);
        return out;
    }
    BoxFont font;
    TextLayout layout;
};

TEST_F(TextLayoutTest, TheAnchorPlacesTheLineInTheRectangle) {
    const Rect rect(100, 200, 300, 100);
    // "abcd" at size 20: 40 wide, a line 20 high with the baseline 16 below its top... centred:
    // the ink box (ascent 16, descent -4) sits in the middle of the line.
    const struct {
        // Anchors run row by row from the top left: the column is anchor % 3 and the row anchor /
        // 3. The rectangle spans x 100 to 400 and y 200 to 300 with y upwards, so a 40-wide line
        // starts at 100, at 100 + (300 - 40) / 2 = 230, or at 400 - 40 = 360.
        int anchor;
        // The middle of the ink box lies (16 - 4) / 2 = 6 above the baseline. For the top row the
        // line's middle is 10 below the top edge, at 290, which puts the baseline at 284.
        float left, baseline;
    } cases[] = {
        {0, 100, 300 - 10 - 6},      {1, 230, 300 - 10 - 6},      {2, 360, 300 - 10 - 6},
        {3, 100, 250 - 6},           {4, 230, 250 - 6},           {5, 360, 250 - 6},
        {6, 100, 200 + 20 - 10 - 6}, {7, 230, 200 + 20 - 10 - 6}, {8, 360, 200 + 20 - 10 - 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor);
        const auto quads = Lay("abcd", c.anchor, rect);
        ASSERT_EQ(quads.size(), 4u);
        EXPECT_FLOAT_EQ(quads[0].x0, c.left);
        EXPECT_FLOAT_EQ(quads[3].x1, c.left + 40);
        // The fake's ink starts on the baseline, so a quad's lower edge can be compared with it
        // directly.
        EXPECT_FLOAT_EQ(quads[0].y0, c.baseline);
    }
}

TEST_F(TextLayoutTest, LinesBreakAtNewlinesAndWrapAtSpacesOrBetweenCjkCharacters) {
    const struct {
        const char* name;
        std::string text;
        float width;
        // Spaces are not counted. In the path case six glyphs would fit in 65, but the break goes
        // back to the last separator: "/aaa/" is 5, "bbbb/" is 5 and "cc" is 2. In the mixed case
        // "ab" and one kana take 10 + 10 + 20 = 40 of 45, and the other two kana fill the next
        // line.
        std::vector<int> glyphsPerLine;  // inked glyphs
    } cases[] = {
        {"newline", "ab\ncd", 500, {2, 2}},
        {"wrap at the last space", "aaa bbb ccc", 60, {3, 3, 3}},  // 10 per letter, 5 per space
        {"two words fit", "aaa bbb ccc", 75, {6, 3}},
        {"one long word breaks where it overflows", "aaaaaaaaaa", 35, {3, 3, 3, 1}},
        // A path wraps after a separator, keeping each folder's name whole.
        {"a path wraps between its folders", "/aaa/bbbb/cc", 65, {5, 5, 2}},
        // CJK glyphs are 20 wide: three to a 65-wide line, no spaces needed.
        {"Hangul", "\xEB\x8B\xA4\xEB\x8B\xA4\xEB\x8B\xA4\xEB\x8B\xA4\xEB\x8B\xA4", 65, {3, 2}},
        {"kana after Latin", "ab\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82", 45, {3, 2}},
        {"no wrap in a zero-width rectangle", "aaa bbb", 0, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto quads = Lay(c.text, 0, Rect(0, 0, c.width, 400));
        std::vector<int> perLine;
        // No quad lies this high, so the first one always opens a line. A change of y0 marks a new
        // line because all glyphs here share one size and thus one baseline per line.
        float lastY = 1e9f;
        for (const GlyphQuad& q : quads) {
            if (q.y0 != lastY) perLine.push_back(0);
            lastY = q.y0;
            ++perLine.back();
        }
        EXPECT_EQ(perLine, c.glyphsPerLine);
        for (const GlyphQuad& q : quads) {
            if (c.width > 0) {
                // The slack of 10 is one Latin glyph at size 20. The zero-width case is left out
                // because its text runs on past the edge by design.
                EXPECT_LE(q.x1, c.width + 10) << "only an unbreakable glyph may overhang";
            }
        }
    }
}

TEST_F(TextLayoutTest, AShrinkingLabelStaysOnOneLineAtTheLargestSizeThatFits) {
    const std::string wide(30, 'W');
    const struct {
        const char* name;
        std::string text;
        float width;
        // The size drops in whole pixels until the line fits. "WWW WWW" is seven half-size
        // advances: 42 at size 12, too wide for 40, but 38.5 at size 11. The 90 letters are still
        // 45 wide at size 1, where shrinking stops.
        float glyphHeight;  // ink 0.7 of the pixel size drawn
    } cases[] = {
        {"fits as it is", "Mina", 60, 14},
        {"ten Latin letters, 100 wide at size 20", "WWWWWWWWWW", 60, 0.7f * 12},
        {"ten full-width letters, 200 wide",
         "\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7"
         "\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7",
         60, 0.7f * 6},
        {"a space does not become a break", "WWW WWW", 40, 0.7f * 11},
        {"never below one pixel", wide + wide + wide, 3, 0.7f},
    };
    for (int anchor : {0, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (anchor ? ", centred" : ""));
            TextStyle style;
            style.text = c.text;
            style.fontSize = 20;
            style.alignment = anchor;
            style.shrinkToOneLine = true;
            std::vector<GlyphQuad> quads;
            layout.Layout(style, Rect(100, 0, c.width, 40), 1, font, quads);
            ASSERT_FALSE(quads.empty());
            for (const GlyphQuad& q : quads) {
                // Equal baselines for every glyph show that no wrap took place.
                EXPECT_FLOAT_EQ(q.y0, quads[0].y0) << "one line";
                EXPECT_NEAR(q.y1 - q.y0, c.glyphHeight, 1e-4f);
            }
            // The 3-wide case is skipped, as its text overflows even at one pixel.
            if (c.width >= 10) {
                EXPECT_GE(quads.front().x0, 100 - 0.5f);
                EXPECT_LE(quads.back().x1, 100 + c.width + 0.5f) << "within the rectangle";
            }
        }
    }
}

TEST_F(TextLayoutTest, RichTextRunsColourAndSizeTheirGlyphsAndTagsTakeNoRoom) {
    TextStyle style;
    style.text = "Score : <color=#fff000>10</color> <size=40>x</size><b>b</b>";
    style.fontSize = 20;
    style.color = Color(1, 1, 1, 0.5f);
    style.alpha = 0.5f;  // a canvas group fading the label
    std::vector<GlyphQuad> quads;
    layout.Layout(style, Rect(0, 0, 1000, 100), 1, font, quads);
    ASSERT_EQ(quads.size(), 10u) << "S c o r e : 1 0 x b";
    // The label's own alpha and the group's multiply: 0.5 * 0.5 = 0.25. The tag's colour replaces
    // the label's, alpha included, so the digits below have 1 * 0.5 = 0.5.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(quads[size_t(i)].color == Color(1, 1, 1, 0.25f));
    EXPECT_TRUE(quads[6].color == Color(1, 240.0f / 255, 0, 0.5f)) << "the digits in the tag's yellow, still faded";
    EXPECT_TRUE(quads[7].color == Color(1, 240.0f / 255, 0, 0.5f));
    EXPECT_FLOAT_EQ(quads[8].y1 - quads[8].y0, 0.7f * 40) << "the size tag";
    EXPECT_FLOAT_EQ(quads[9].x1 - quads[9].x0, 11) << "bold asks the font's bold face";
    EXPECT_FLOAT_EQ(quads[1].x0 - quads[0].x0, 10) << "no room for the tags";
    // This has to come before the second layout, which does ask the font for '<'.
    for (char32_t c : font.asked) EXPECT_NE(c, U'<');

    style.richText = false;
    // Emptied so that the count below is of the second layout alone.
    quads.clear();
    layout.Layout(style, Rect(0, 0, 10000, 100), 1, font, quads);
    // Ten glyphs have ink when the tags are read as markup, 56 when they are drawn as text.
    EXPECT_GT(quads.size(), 30u) << "tags shown as typed";
}

TEST_F(TextLayoutTest, SizesFollowTheCanvasScaleToWholePixels) {
    const auto quads = Lay("a", 0, Rect(0, 0, 100, 100), 56, 0.5f);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, 14) << "56 units at half scale: 28 pixels";
    const auto odd = Lay("a", 0, Rect(0, 0, 100, 100), 45, 0.5f);
    // Rounding down to 22 pixels would give a width of 11, so the exact comparison tells the two
    // apart.
    EXPECT_FLOAT_EQ(odd[0].x1 - odd[0].x0, 11.5f) << "22.5 rounds to 23 pixels";
}

}  // namespace
}  // namespace swerve::test
