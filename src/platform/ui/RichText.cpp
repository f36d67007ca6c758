/*
 * Reads label markup in a single pass and hands out the text between tags together with its style.
 * Scan does the walking for both StripInto, which ignores the style, and Parse, which stores it in
 * runs. ParseTag decides whether the words between two brackets are a tag at all, and Scan then
 * decides whether that tag may apply at this point. A tag that fails either test stays in the
 * text.
 */
#include "platform/ui/RichText.h"

#include <array>
#include <cstdint>

namespace swerve {

namespace {

enum class TagKind : uint8_t { Color, Bold, Italic, Size };

// The color field has meaning only for an opening Color tag and size only for an opening Size tag;
// bold, italic and closing tags leave both at their defaults.
struct Tag {
    TagKind kind;
    bool closing;
    Color color;
    int size;
};

struct NamedColor {
    std::string_view name;
    // Packed as 0xRRGGBB; ParseColor takes it apart by shifts, so 0xffa500 gives 255, 165 and 0.
    uint32_t rgb;
};

constexpr std::array<NamedColor, 22> kNamedColors{{
    {"aqua", 0x00ffff},     {"black", 0x000000},   {"blue", 0x0000ff},   {"brown", 0xa52a2a},  {"cyan", 0x00ffff},
    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},  {"grey", 0x808080},   {"lightblue", 0xadd8e6},
    {"lime", 0x00ff00},     {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"navy", 0x000080},   {"olive", 0x808000},
    {"orange", 0xffa500},   {"purple", 0x800080},  {"red", 0xff0000},    {"silver", 0xc0c0c0}, {"teal", 0x008080},
    {"white", 0xffffff},    {"yellow", 0xffff00},
}};

// Returns -1 for a character that is no hex digit, which ParseColor uses to refuse the whole
// value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

float Channel(int value) { return float(value) / 255.0f; }

std::string_view Unquote(std::string_view v) {
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    // Only one pair is removed.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// `body` is what stands between '<' and '>'.
bool ParseTag(std::string_view body, Tag& tag) {
    tag.closing = !body.empty() && body.front() == '/';
    if (tag.closing) body.remove_prefix(1);
    const size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : Unquote(body.substr(eq + 1));
    // Kept apart from the value because "b=" has an empty value and must still be refused. Names
    // are compared without trimming, so "b " is no tag either.
    const bool hasValue = eq != std::string_view::npos;
    if (tag.closing && hasValue) return false;
    if (name == "b" || name == "i") {
        if (hasValue) return false;
        tag.kind = name == "b" ? TagKind::Bold : TagKind::Italic;
        return true;
    }
    if (name == "color") {
        tag.kind = TagKind::Color;
        return tag.closing || RichText::ParseColor(value, tag.color);
    }
    if (name == "size") {
        tag.kind = TagKind::Size;
        if (tag.closing) return true;
        // Four digits at most keep n at 9999 or below, so the sum cannot overflow; longer numbers
        // make the tag ordinary text.
        if (value.empty() || value.size() > 4) return false;
        int n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        tag.size = n;
        return n > 0;
    }
    return false;
}

// Walks the text, calling text(segment, style) for each stretch outside tags. The style is the
// run that would describe it; runs never allocate.
template <typename OnText>
void Scan(std::string_view text, Color baseColor, OnText&& onText) {
    std::array<Tag, RichText::MAX_DEPTH> stack{};
    int depth = 0;
    RichTextRun style;
    style.color = baseColor;
    // Rebuilds the style from the outermost open tag inwards, so the innermost of a kind wins and
    // closing it brings back the outer one: after blue inside red is closed, the text is red
    // again.
    auto restyle = [&] {
        style.color = baseColor;
        style.bold = style.italic = false;
        style.size = 0;
        for (int i = 0; i < depth; ++i) {
            switch (stack[size_t(i)].kind) {
                case TagKind::Color: style.color = stack[size_t(i)].color; break;
                case TagKind::Bold: style.bold = true; break;
                case TagKind::Italic: style.italic = true; break;
                case TagKind::Size: style.size = stack[size_t(i)].size; break;
            }
        }
    };

    size_t runStart = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // Stopping at either bracket lets a stray '<' pass as text without swallowing a later tag:
        // in "a<b<i>x" the first '<' meets another '<' and is shown, and the italic tag still
        // works.
        const size_t close = text.find_first_of("<>", i + 1);
        Tag tag{};
        const bool wellFormed = close != std::string_view::npos && text[close] == '>';
        bool applied = false;
        if (wellFormed && ParseTag(text.substr(i + 1, close - i - 1), tag)) {
            if (tag.closing) {
                // Only the innermost open tag can be closed. With bold and then italic open, a
                // closing bold tag does not match and shows as text.
                if (depth > 0 && stack[size_t(depth - 1)].kind == tag.kind) {
                    --depth;
                    applied = true;
                }
            } else if (depth < RichText::MAX_DEPTH) {
                stack[size_t(depth++)] = tag;
                applied = true;
            }
        }
        if (!applied) {
            ++i;  // shown as typed: it stays inside the current run
            continue;
        }
        // Must come before restyle(): the text up to this tag belongs to the old style, which is
        // still in place although the stack has changed. The check leaves out empty runs between
        // adjacent tags.
        if (i > runStart) onText(text.substr(runStart, i - runStart), style);
        restyle();
        i = close + 1;
        runStart = i;
    }
    // The rest after the last applied tag, in the style of the tags still open.
    if (text.size() > runStart) onText(text.substr(runStart), style);
}

}  // namespace

bool RichText::ParseColor(std::string_view value, Color& out) {
    if (!value.empty() && value.front() == '#') {
        const std::string_view hex = value.substr(1);
        int digits[8];
        // Must come before the loop, since digits has room for eight entries.
        if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return false;
        for (size_t k = 0; k < hex.size(); ++k) {
            digits[k] = HexDigit(hex[k]);
            if (digits[k] < 0) return false;
        }
        // Alpha stays 255 when the value gives only three channels.
        int channels[4] = {255, 255, 255, 255};
        if (hex.size() <= 4) {
            // Multiplying by 17 doubles the digit, as short hex colours mean it: 8 becomes 136
            // (0x88) and F becomes 255 (0xFF).
            for (size_t k = 0; k < hex.size(); ++k) channels[k] = digits[k] * 17;
        } else {
            for (size_t k = 0; k < hex.size() / 2; ++k) channels[k] = digits[2 * k] * 16 + digits[2 * k + 1];
        }
        // `out` is written only once every digit has passed, so a refused value leaves it as it
        // was.
        out = Color(Channel(channels[0]), Channel(channels[1]), Channel(channels[2]), Channel(channels[3]));
        return true;
    }
    for (const NamedColor& named : kNamedColors) {
        if (named.name == value) {
            out = Color(Channel(int(named.rgb >> 16)), Channel(int((named.rgb >> 8) & 0xff)),
                        Channel(int(named.rgb & 0xff)));
            return true;
        }
    }
    return false;
}

std::string RichText::Strip(std::string_view text) {
    std::string out;
    StripInto(text, out);
    return out;
}

void RichText::StripInto(std::string_view text, std::string& out) {
    // Clearing comes first, so `text` must not view `out` itself.
    out.clear();
    // The base colour has no effect here, as the style is ignored.
    Scan(text, Color::white(), [&](std::string_view segment, const RichTextRun&) { out.append(segment); });
}

void RichText::Parse(std::string_view text, Color baseColor, std::vector<RichTextRun>& out) {
    out.clear();
    Scan(text, baseColor, [&](std::string_view segment, const RichTextRun& style) {
        RichTextRun run = style;
        // The run views the caller's string and is usable only while that string lives unchanged.
        // Neighbouring runs may share a style: "a<b></b>c" gives two plain runs.
        run.text = segment;
        out.push_back(run);
    });
}

}  // namespace swerve
