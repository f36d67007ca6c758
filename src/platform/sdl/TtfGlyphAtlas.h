// TtfGlyphAtlas: the game's fonts through SDL2_ttf, each glyph rasterised once, at the pixel size
// it is drawn at, into one picture of coverage (8 bits a pixel, rows from the top) that a backend
// uploads as it changes.
//
// A character is looked for in these faces, first match wins:
//   1. Latin, Greek, Cyrillic, Vietnamese   Noto Sans (DejaVu Sans when Noto is not there)
//   2. Thai                                 Noto Sans Thai
//   3. Hangul, kana, CJK                    Noto Sans CJK (the collection's Japanese face)
//   4. anything else                        DejaVu Sans
// Font files are found by name in the given folders first (the resources' Fonts folder), then
// under /usr/share/fonts (Debian's fonts-noto-core, fonts-noto-cjk, fonts-dejavu-core). A missing
// face is logged once and skipped; with none at all, labels draw nothing.
//
// The first use of a pixel size up to WARM_MAX_PIXEL_SIZE rasterises all of printable ASCII at
// that size, so score and combo digits never reach the font library during a rally. Larger sizes
// (titles on a big screen) take only the glyphs drawn: all of ASCII at 150 and 220 pixels alone
// would fill most of the picture, and a full picture is cleared and starts over (generation()
// counts that; glyphs handed out before are then stale), so every frame would rasterise its
// labels again.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/TextLayout.h"

typedef struct _TTF_Font TTF_Font;

namespace swerve {

class TtfGlyphAtlas final : public IGlyphSource {
public:
    static constexpr int SIZE = 2048;
    static constexpr int MAX_PIXEL_SIZE = 512;
    static constexpr int WARM_MAX_PIXEL_SIZE = 128;
    enum Face { LATIN = 0, THAI = 1, CJK = 2, FALLBACK = 3, FACE_COUNT = 4 };

    explicit TtfGlyphAtlas(std::vector<std::filesystem::path> firstFolders = {});
    ~TtfGlyphAtlas() override;
    TtfGlyphAtlas(const TtfGlyphAtlas&) = delete;
    TtfGlyphAtlas& operator=(const TtfGlyphAtlas&) = delete;

    // Whether a face was found; its file ("" when not).
    bool HasFace(Face face) const { return !files_[face][0].empty(); }
    const std::filesystem::path& FaceFile(Face face, bool bold = false) const;

    FontMetrics Metrics(int pixelSize, bool bold) override;
    bool Glyph(char32_t codepoint, int pixelSize, bool bold, GlyphBox& out) override;
    // The face a character is drawn with, or -1 when none has it.
    int FaceFor(char32_t codepoint, int pixelSize, bool bold);
    // Whether any face has the character (in its bold file when bold): whether a label can show
    // it at all. Coverage is the same at every size; a face whose file won't open drops out here.
    bool Covers(char32_t codepoint, bool bold = false) { return FaceFor(codepoint, COVERAGE_PIXEL_SIZE, bold) >= 0; }

    const uint8_t* pixels() const { return pixels_.data(); }
    // The rectangle changed since the last call (x0, y0 inclusive; x1, y1 exclusive); false: none.
    bool TakeDirty(int& x0, int& y0, int& x1, int& y1);
    uint32_t generation() const { return generation_; }

private:
    struct Entry {
        uint64_t key = 0;  // 0: empty
        GlyphBox box;
        bool found = false;
    };
    static constexpr size_t TABLE_SIZE = 16384;     // a power of two; cleared at three quarters full
    static constexpr int COVERAGE_PIXEL_SIZE = 32;  // any size answers Covers; this one is common

    TTF_Font* Font(int face, int pixelSize, bool bold);
    Entry* Lookup(uint64_t key);
    Entry& Rasterise(uint64_t key, char32_t codepoint, int pixelSize, bool bold);
    bool Pack(int w, int h, int& x, int& y);
    void Clear();
    void Warm(int pixelSize, bool bold);

    std::array<std::array<std::filesystem::path, 2>, FACE_COUNT> files_;
    // Opened on first use: [face][bold][pixel size].
    std::vector<TTF_Font*> fonts_;
    std::vector<uint8_t> warmed_;  // [bold][pixel size]
    std::vector<Entry> table_;
    size_t entries_ = 0;
    std::vector<uint8_t> pixels_;
    int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
    int dirtyX0_ = SIZE, dirtyY0_ = SIZE, dirtyX1_ = 0, dirtyY1_ = 0;
    uint32_t generation_ = 0;
    bool ttfStarted_ = false;
};

}  // namespace swerve
