// libFuzzer target: rich-text tags and the text layout take any label text (a nickname typed as
// tags, a damaged text table). The first bytes choose the label's settings; the rest is the text.
// Laying out must not crash, hang or read out of bounds, whatever the tags ask for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/TextLayout.h"
#include "platform/ui/RichText.h"

namespace {

// Every character has a glyph whose size follows the pixel size, as a real font's would.
class FakeGlyphs final : public swerve::IGlyphSource {
public:
    swerve::FontMetrics Metrics(int pixelSize, bool) override {
        const float p = float(pixelSize);
        return {0.8f * p, -0.2f * p, 1.2f * p};
    }
    bool Glyph(char32_t codepoint, int pixelSize, bool bold, swerve::GlyphBox& out) override {
        const float p = float(pixelSize);
        out = {};
        out.advance = (codepoint == U' ' ? 0.3f : 0.6f) * p + (bold ? 1.0f : 0.0f);
        if (codepoint != U' ') out.x1 = out.advance, out.y1 = 0.7f * p;
        return codepoint < 0x30000;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    swerve::TextStyle style;
    style.fontSize = 1 + data[0] % 120;
    style.bold = data[1] & 1;
    style.italic = data[1] & 2;
    style.richText = !(data[1] & 4);
    style.lineSpacing = 0.5f + float(data[2] % 8) * 0.25f;
    style.alignment = data[3] % 9;
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
    style.text = text;

    std::string stripped;
    swerve::RichText::StripInto(text, stripped);
    if (stripped.size() > text.size()) std::abort();
    std::vector<swerve::RichTextRun> runs;
    swerve::RichText::Parse(text, swerve::Color::white(), runs);
    for (const swerve::RichTextRun& run : runs) {
        if (run.text.data() < text.data() || run.text.data() + run.text.size() > text.data() + text.size())
            std::abort();
    }

    static FakeGlyphs glyphs;
    static swerve::TextLayout layout;
    std::vector<swerve::GlyphQuad> quads;
    const float width = float(20 + (data[0] ^ data[2]) % 400);
    layout.Layout(style, swerve::Rect(0, 0, width, 100), 1.5f, glyphs, quads);
    for (const swerve::GlyphQuad& q : quads) {
        if (!std::isfinite(q.x0) || !std::isfinite(q.y0) || !std::isfinite(q.x1) || !std::isfinite(q.y1)) std::abort();
    }
    return 0;
}
