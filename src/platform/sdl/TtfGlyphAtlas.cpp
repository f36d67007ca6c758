/*
 * Turns characters into boxes in one square, one-byte-per-pixel texture, drawing each with SDL_ttf
 * the first time it is asked for. Glyph looks in a hash table keyed by character, size and weight;
 * on a miss Rasterise picks the first face that has the character, crops its picture, packs it
 * into the texture and stores the entry. The texture, the table and the packing position belong
 * together: when either the texture or the table runs full, Clear empties them all and raises the
 * generation, so boxes handed out earlier no longer match the pixels. TakeDirty reports which part
 * of the texture has changed since it was last called.
 */
#include "platform/sdl/TtfGlyphAtlas.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "platform/core/Log.h"

namespace swerve {

namespace {

struct FaceFiles {
    std::vector<const char*> regular;
    std::vector<const char*> bold;
};

// Per face, the file names to try in order.
const std::array<FaceFiles, TtfGlyphAtlas::FACE_COUNT>& Candidates() {
    // The order of the rows is the order in which FaceFor and Metrics try the faces, so moving a
    // row changes which font draws a character that several of them have.
    static const std::array<FaceFiles, TtfGlyphAtlas::FACE_COUNT> names{{
        {{"NotoSans-Regular.ttf", "DejaVuSans.ttf"}, {"NotoSans-Bold.ttf", "DejaVuSans-Bold.ttf"}},
        {{"NotoSansThai-Regular.ttf", "NotoSansThaiUI-Regular.ttf", "NotoLoopedThai-Regular.ttf"},
         {"NotoSansThai-Bold.ttf", "NotoSansThaiUI-Bold.ttf", "NotoLoopedThai-Bold.ttf"}},
        {{"NotoSansCJK-Regular.ttc", "NotoSansCJKjp-Regular.otf", "NotoSansCJKkr-Regular.otf"},
         {"NotoSansCJK-Bold.ttc", "NotoSansCJKjp-Bold.otf", "NotoSansCJKkr-Bold.otf"}},
        {{"DejaVuSans.ttf"}, {"DejaVuSans-Bold.ttf"}},
    }};
    return names;
}

// Every font file under the folders, by file name; earlier folders win.
std::map<std::string, std::filesystem::path> IndexFonts(const std::vector<std::filesystem::path>& folders) {
    std::map<std::string, std::filesystem::path> found;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        // The error_code forms keep an unreadable folder from throwing. A failed check of one
        // entry skips only that entry, because increment then overwrites ec; a failed increment
        // ends this folder and the next one is tried.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            // emplace leaves an existing name alone, which is what makes earlier folders win.
            found.emplace(it->path().filename().string(), it->path());
        }
    }
    return found;
}

// Bit 0 is the weight, the size starts at bit 1 and the character at bit 12, so sizes must stay
// below 2048 to keep keys apart. Bold 'A' (0x41) at size 32 gives 0x41000 | 0x40 | 1 = 0x41041,
// plus bit 40, which lies above the highest Unicode character.
uint64_t KeyOf(char32_t codepoint, int pixelSize, bool bold) {
    // Never 0, which marks an empty slot.
    return (uint64_t(codepoint) << 12) | (uint64_t(pixelSize) << 1) | (bold ? 1u : 0u) | (uint64_t(1) << 40);
}

// Mixes the high bits into the low ones, since callers keep only the low bits by masking with
// TABLE_SIZE - 1. That mask reaches every slot only if TABLE_SIZE is a power of two.
size_t Slot(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return size_t(key);
}

}  // namespace

TtfGlyphAtlas::TtfGlyphAtlas(std::vector<std::filesystem::path> firstFolders) {
    // A failed start does not stop construction: Font then returns null for every face, Metrics
    // falls back to estimates and Glyph reports characters as not found.
    if (TTF_Init() != 0) {
        Log::Line(LogLevel::Error, "TtfGlyphAtlas: SDL_ttf did not start: ", TTF_GetError(), "; labels draw nothing");
    } else {
        ttfStarted_ = true;
    }
    // Appended after the caller's folders, so a font the caller supplies wins over a system font
    // of the same file name.
    firstFolders.push_back("/usr/share/fonts/truetype/noto");
    firstFolders.push_back("/usr/share/fonts/opentype/noto");
    firstFolders.push_back("/usr/share/fonts/truetype/dejavu");
    firstFolders.push_back("/usr/share/fonts");
    const auto index = IndexFonts(firstFolders);
    for (int face = 0; face < FACE_COUNT; ++face) {
        for (int bold = 0; bold < 2; ++bold) {
            const auto& names = bold ? Candidates()[size_t(face)].bold : Candidates()[size_t(face)].regular;
            for (const char* name : names) {
                if (auto it = index.find(name); it != index.end()) {
                    files_[size_t(face)][size_t(bold)] = it->second;
                    break;
                }
            }
        }
        // A face without its bold file draws bold text with the regular one.
        if (files_[size_t(face)][1].empty()) files_[size_t(face)][1] = files_[size_t(face)][0];
        if (files_[size_t(face)][0].empty()) {
            Log::Line(LogLevel::Warning, "TtfGlyphAtlas: no font file for face ", face, " (looked for ",
                      Candidates()[size_t(face)].regular.front(), "); its characters fall through to the next face");
        }
    }
    // One slot per face, weight and size. Sizes index directly from 1 to MAX_PIXEL_SIZE, hence the
    // + 1; slot 0 of each run stays unused.
    fonts_.assign(size_t(FACE_COUNT) * 2 * (MAX_PIXEL_SIZE + 1), nullptr);
    warmed_.assign(size_t(2) * (MAX_PIXEL_SIZE + 1), 0);
    table_.resize(TABLE_SIZE);
    pixels_.assign(size_t(SIZE) * size_t(SIZE), 0);
}

TtfGlyphAtlas::~TtfGlyphAtlas() {
    // Fonts must be closed before TTF_Quit, which shuts down the library they live in.
    for (TTF_Font* font : fonts_) {
        if (font) TTF_CloseFont(font);
    }
    if (ttfStarted_) TTF_Quit();
}

const std::filesystem::path& TtfGlyphAtlas::FaceFile(Face face, bool bold) const { return files_[face][bold ? 1 : 0]; }

// Opens a font on first use and keeps it until the destructor, so callers must not close it. Null
// means this face and weight cannot be used.
TTF_Font* TtfGlyphAtlas::Font(int face, int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 1, MAX_PIXEL_SIZE);
    const auto& file = files_[size_t(face)][bold ? 1 : 0];
    if (file.empty() || !ttfStarted_) return nullptr;
    TTF_Font*& slot = fonts_[(size_t(face) * 2 + (bold ? 1 : 0)) * (MAX_PIXEL_SIZE + 1) + size_t(pixelSize)];
    if (!slot) {
        // The collection's first face is the Japanese one; the others are only reached by index.
        slot = TTF_OpenFontIndex(file.string().c_str(), pixelSize, 0);
        if (!slot) {
            Log::Line(LogLevel::Error, "TtfGlyphAtlas: could not open ", file.string(), ": ", TTF_GetError());
            // Forgetting the path makes later calls return null early instead of retrying and
            // logging for each character. It drops this weight of the face at every size not yet
            // opened, and at the opened ones too, as the path is checked first.
            files_[size_t(face)][bold ? 1 : 0].clear();
        }
    }
    return slot;
}

FontMetrics TtfGlyphAtlas::Metrics(int pixelSize, bool bold) {
    for (int face = 0; face < FACE_COUNT; ++face) {
        if (TTF_Font* font = Font(face, pixelSize, bold)) {
            return {float(TTF_FontAscent(font)), float(TTF_FontDescent(font)), float(TTF_FontLineSkip(font))};
        }
    }
    // With no usable font, plausible proportions keep the layout working: size 20 gives ascent 16,
    // descent -4 and line height 24.
    const float s = float(pixelSize);
    return {s * 0.8f, -s * 0.2f, s * 1.2f};
}

int TtfGlyphAtlas::FaceFor(char32_t codepoint, int pixelSize, bool bold) {
    for (int face = 0; face < FACE_COUNT; ++face) {
        TTF_Font* font = Font(face, pixelSize, bold);
        if (font && TTF_GlyphIsProvided32(font, Uint32(codepoint))) return face;
    }
    return -1;
}

TtfGlyphAtlas::Entry* TtfGlyphAtlas::Lookup(uint64_t key) {
    // Linear probing: an empty slot proves the key absent. The loop ends because Rasterise never
    // lets the table fill beyond three quarters.
    for (size_t i = Slot(key) & (TABLE_SIZE - 1);; i = (i + 1) & (TABLE_SIZE - 1)) {
        Entry& e = table_[i];
        if (e.key == key) return &e;
        if (e.key == 0) return nullptr;
    }
}

bool TtfGlyphAtlas::Glyph(char32_t codepoint, int pixelSize, bool bold, GlyphBox& out) {
    // Clamped before the key is built, so sizes 0 and 1 share one entry and the index into warmed_
    // stays in range.
    pixelSize = std::clamp(pixelSize, 1, MAX_PIXEL_SIZE);
    if (pixelSize <= WARM_MAX_PIXEL_SIZE && !warmed_[size_t(bold ? 1 : 0) * (MAX_PIXEL_SIZE + 1) + size_t(pixelSize)]) {
        Warm(pixelSize, bold);
    }
    const uint64_t key = KeyOf(codepoint, pixelSize, bold);
    Entry* e = Lookup(key);
    if (!e) e = &Rasterise(key, codepoint, pixelSize, bold);
    out = e->box;
    return e->found;
}

void TtfGlyphAtlas::Warm(int pixelSize, bool bold) {
    // Set before the loop because Rasterise may call Clear, which resets it; the next Glyph call
    // at this size then warms again.
    warmed_[size_t(bold ? 1 : 0) * (MAX_PIXEL_SIZE + 1) + size_t(pixelSize)] = 1;
    for (char32_t c = 0x20; c < 0x7f; ++c) {
        const uint64_t key = KeyOf(c, pixelSize, bold);
        if (!Lookup(key)) Rasterise(key, c, pixelSize, bold);
    }
}

void TtfGlyphAtlas::Clear() {
    std::fill(table_.begin(), table_.end(), Entry{});
    std::fill(warmed_.begin(), warmed_.end(), uint8_t(0));
    std::fill(pixels_.begin(), pixels_.end(), uint8_t(0));
    entries_ = 0;
    shelfX_ = shelfY_ = 1;
    shelfHeight_ = 0;
    // The whole texture counts as changed, so a copy of it also loses the old glyphs.
    dirtyX0_ = dirtyY0_ = 0;
    dirtyX1_ = dirtyY1_ = SIZE;
    ++generation_;
}

bool TtfGlyphAtlas::Pack(int w, int h, int& x, int& y) {
    // Needed before the shelf logic: the width is not checked again after moving to a new shelf,
    // so an oversized glyph would run past the row's end.
    if (w + 2 > SIZE || h + 2 > SIZE) return false;
    // Glyphs sit side by side on shelves with one empty pixel between them: a glyph 10 wide at x =
    // 1 moves the next to x = 12. A full row starts a new shelf below the tallest glyph of the
    // current one.
    if (shelfX_ + w + 1 > SIZE) {
        shelfX_ = 1;
        shelfY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h + 1 > SIZE) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += w + 1;
    shelfHeight_ = std::max(shelfHeight_, h);
    return true;
}

TtfGlyphAtlas::Entry& TtfGlyphAtlas::Rasterise(uint64_t key, char32_t codepoint, int pixelSize, bool bold) {
    if (entries_ + 1 > TABLE_SIZE * 3 / 4) Clear();
    Entry made;
    made.key = key;
    const int face = codepoint < 0x20 ? -1 : FaceFor(codepoint, pixelSize, bold);
    TTF_Font* font = face >= 0 ? Font(face, pixelSize, bold) : nullptr;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (font && TTF_GlyphMetrics32(font, Uint32(codepoint), &minx, &maxx, &miny, &maxy, &advance) == 0) {
        made.found = true;
        made.box.advance = float(advance);
        SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, Uint32(codepoint), SDL_Color{255, 255, 255, 255});
        if (surface && SDL_LockSurface(surface) == 0) {
            // The picture is the font's height tall with the baseline at its ascent, and starts at
            // the pen or at the glyph's left bearing when that reaches back (marks over a letter).
            const int ascent = TTF_FontAscent(font);
            const int left = std::min(0, minx);
            // Starts as an inside-out rectangle; a picture with no visible pixel, such as a space,
            // leaves it so and takes no texture room, only its advance.
            int cx0 = surface->w, cy0 = surface->h, cx1 = -1, cy1 = -1;
            const auto alphaAt = [&](int x, int y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                                    ptrdiff_t(y) * surface->pitch);
                return uint8_t(row[x] >> 24);
            };
            for (int y = 0; y < surface->h; ++y) {
                for (int x = 0; x < surface->w; ++x) {
                    if (alphaAt(x, y) == 0) continue;
                    cx0 = std::min(cx0, x);
                    cx1 = std::max(cx1, x);
                    cy0 = std::min(cy0, y);
                    cy1 = std::max(cy1, y);
                }
            }
            if (cx1 >= cx0) {
                const int w = cx1 - cx0 + 1, h = cy1 - cy0 + 1;
                int ax = 0, ay = 0;
                bool placed = Pack(w, h, ax, ay);
                if (!placed) {
                    // The glyph at hand survives this, as its picture is still in the surface and
                    // its entry is not stored yet. The second Pack fails only for a glyph larger
                    // than SIZE - 2 in either direction; that one keeps its advance but gets no
                    // picture.
                    Clear();
                    placed = Pack(w, h, ax, ay);
                }
                if (placed) {
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x)
                            pixels_[size_t(ay + y) * SIZE + size_t(ax + x)] = alphaAt(cx0 + x, cy0 + y);
                    }
                    dirtyX0_ = std::min(dirtyX0_, ax);
                    dirtyY0_ = std::min(dirtyY0_, ay);
                    dirtyX1_ = std::max(dirtyX1_, ax + w);
                    dirtyY1_ = std::max(dirtyY1_, ay + h);
                    // Positions are relative to the pen on the baseline, y up, while picture rows
                    // run down. With ascent 20 and visible rows 5 to 19, y1 = 15 and y0 = 20 - 19
                    // - 1 = 0. The texture's v runs down, so v0 belongs to y1.
                    made.box.x0 = float(left + cx0);
                    made.box.x1 = float(left + cx1 + 1);
                    made.box.y1 = float(ascent - cy0);
                    made.box.y0 = float(ascent - cy1 - 1);
                    made.box.u0 = float(ax) / float(SIZE);
                    made.box.v0 = float(ay) / float(SIZE);
                    made.box.u1 = float(ax + w) / float(SIZE);
                    made.box.v1 = float(ay + h) / float(SIZE);
                }
            }
            SDL_UnlockSurface(surface);
        }
        if (surface) SDL_FreeSurface(surface);
    } else {
        // No face has it: keep a gap of half the size so the rest of the line stays in place.
        made.box.advance = codepoint < 0x20 ? 0.0f : float(pixelSize) * 0.5f;
    }
    // The slot is searched for only now because Pack's failure path may have emptied the table
    // meanwhile. entries_ grows only when an empty slot is taken.
    for (size_t i = Slot(key) & (TABLE_SIZE - 1);; i = (i + 1) & (TABLE_SIZE - 1)) {
        if (table_[i].key == 0 || table_[i].key == key) {
            if (table_[i].key == 0) ++entries_;
            table_[i] = made;
            return table_[i];
        }
    }
}

bool TtfGlyphAtlas::TakeDirty(int& x0, int& y0, int& x1, int& y1) {
    if (dirtyX1_ <= dirtyX0_ || dirtyY1_ <= dirtyY0_) return false;
    x0 = dirtyX0_;
    y0 = dirtyY0_;
    x1 = dirtyX1_;
    y1 = dirtyY1_;
    // Back to an inside-out rectangle, so the next glyph's min and max give exactly its own area,
    // and a call before that returns false.
    dirtyX0_ = dirtyY0_ = SIZE;
    dirtyX1_ = dirtyY1_ = 0;
    return true;
}

}  // namespace swerve
